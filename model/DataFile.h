#pragma once
// Data files (models, NVM files, colour files, photographs) are read only when they are
// regular files: opening a FIFO for reading blocks until some writer comes, and a device
// such as /dev/zero never ends. Every reader calls this before it opens its file. Scripts
// are no data files: they may come from pipes and stop at their first NUL byte instead.

// True when `path` names something that exists and is not a regular file (symbolic
// links followed): what a reader must not open. Says nothing.
bool isSpecialFile(const char* path);

// True when `path` names a regular file (symbolic links followed), and also when it
// names nothing: the reader's own open then fails with its own message. Otherwise false,
// with lastError "Not a regular file: NAME" (NAME as the reader shows it, the path when
// null).
bool acceptDataFile(const char* path, const char* shownName = nullptr);
