#pragma once
// Console output of engine text, and console control events. Engine text is UTF-16; the
// terminal takes UTF-8 bytes on stdout, so callers convert first and hand the bytes over here.
// Wide stdio is never used: once a stream turns wide, narrow output on it is lost.
//
// Control events come from POSIX signals: SIGINT (Ctrl+C) is CTRL_C_EVENT, SIGQUIT (Ctrl+\)
// is CTRL_BREAK_EVENT, SIGHUP (the terminal closed) is CTRL_CLOSE_EVENT and SIGTERM (a request
// to end, as a shut-down sends) is CTRL_SHUTDOWN_EVENT. The routines run in the signal handler,
// last added first, until one answers TRUE; when none does, the signal's action from before the
// first routine was added runs (the default one ends the process, as close and shut-down end a
// Windows console program). A signal the process was started with ignored stays ignored and
// never reaches the routines (nohup's hang-up). A routine runs in a signal handler: it may only do what such a
// handler may (set an atomic flag, write to a pipe).
#include <cstddef>
#include <cstdint>

using BOOL = int;
using PHANDLER_ROUTINE = BOOL ( * )( uint32_t controlType );

constexpr uint32_t CTRL_C_EVENT = 0;
constexpr uint32_t CTRL_BREAK_EVENT = 1;
constexpr uint32_t CTRL_CLOSE_EVENT = 2;
constexpr uint32_t CTRL_LOGOFF_EVENT = 5;
constexpr uint32_t CTRL_SHUTDOWN_EVENT = 6;

constexpr size_t kMaxConsoleCtrlHandlers = 16;

// clang-format off
void WriteConsoleLineUtf8( const char *text, size_t length );   // text and a line feed, as one write, flushed
// clang-format on

// add: appends the routine (false when the list is full or the signals cannot be caught);
// remove: drops its last entry (false when absent). Removing the last routine puts back the
// signal actions found when the first was added. Call from one thread at a time.
BOOL SetConsoleCtrlHandler( PHANDLER_ROUTINE routine, BOOL add );
