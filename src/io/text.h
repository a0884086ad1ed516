// Text rules shared by every reader and printer of outside bytes.
#pragma once

#include <string>
#include <string_view>

// Texts from the logs and the files go to a terminal: control bytes (below
// 0x20, and 0x7f) are shown as '?', so that none of them can steer it.
std::string shown(std::string_view s);
