// The temporary files outputs are written to before they are moved into
// place: their names, recognisable whatever the target's length, and the
// removal of those a killed run left behind (--clean-temporaries).
#pragma once

#include <string>
#include <vector>

// "DIR/.NAME.ctconv-", to which the unique part is added: NAME is the target's
// base name, cut (at a character) so the whole name stays within 255 bytes
// whatever the target's length.
std::string TemporaryPrefix(const std::string& target);

// A base name TemporaryPrefix and its unique part make.
bool IsTemporaryName(const std::string& baseName);

// Removes the temporary files below the folder (its subfolders too) that no
// running ctconv is writing: each run holds a lock on its own (off Windows),
// or has it open without sharing its deletion (on Windows). Their paths go
// to *pRemoved; false with the reason when the folder cannot be walked.
bool RemoveLeftTemporaries(const std::string& folder, std::vector<std::string>* pRemoved, std::string* pError);

// Off Windows: holds a lock on the open file fd for as long as the returned
// descriptor (a duplicate) is open, so RemoveLeftTemporaries passes it by;
// -1 when it cannot (nothing then protects it). Windows: -1.
int LockTemporary(int fd);
