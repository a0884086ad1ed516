// Values that may name a database (the datenbank setting, -datenbank): a
// libpq URI names a PostgreSQL database, anything else an SQLite file; and
// every setting or argument as it may be shown, a URI's password masked.
#pragma once

#include <string>
#include <string_view>

// True when a value names a PostgreSQL database: a libpq URI.
inline bool pg_uri(std::string_view wert) {
  return wert.starts_with("postgresql://") || wert.starts_with("postgres://");
}

// A setting or argument as it may be shown: the password of a PostgreSQL URI
// (user:password@ or password=) as "***"; anything else as it is.
std::string passwort_verdeckt(std::string_view wert);
