#pragma once
// `velmo --trace` copies every status-bar text and message-log line to standard error, so
// that a session can be followed (or checked by a script) from a terminal.
void setTraceEnabled(bool on);
bool traceEnabled();
// Writes one line to standard error when tracing is on.
void traceLine(const char* prefix, const char* text);
