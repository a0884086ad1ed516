// The program's files in the server directory, relative to the log
// directory that every mode runs from. Each path is named here once; the
// texts that name a file to the operator read it from here too.
#pragma once

// The settings, read by every mode.
inline constexpr const char* pfad_config = "../pvconfig.txt";
// The unban list: IDs the operator exempts.
inline constexpr const char* pfad_unban = "../pvunban.txt";
// The outputs of a run: the ban file and the HTML page.
inline constexpr const char* pfad_banfile = "../pvban.cfg";
inline constexpr const char* pfad_seite = "../pvban.htm";
// The remote-console commands the servers have not taken yet, when no ban
// store holds them, and the lock that every writer of the ban file takes.
inline constexpr const char* pfad_rcon_offen = "../pvrcon.offen";
inline constexpr const char* pfad_sperre = "../pvban.lock";
// The network's rows of the ban list page, kept beside the ban file for a run
// whose ban store cannot be reached.
inline constexpr const char* pfad_listenzeilen = "../pvliste.netz";
