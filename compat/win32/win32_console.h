#pragma once
// Console output of engine text. Engine text is UTF-16; the terminal takes UTF-8 bytes on
// stdout, so callers convert first and hand the bytes over here. Wide stdio is never used:
// once a stream turns wide, narrow output on it is lost.
#include <cstddef>

void WriteConsoleLineUtf8( const char *text, size_t length );   // text and a line feed, as one write
