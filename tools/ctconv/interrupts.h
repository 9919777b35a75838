// Temporary outputs removed when ctconv is interrupted (SIGINT, SIGTERM,
// SIGHUP; on Windows Ctrl-C, Ctrl-Break and a closed console), so that a
// stopped conversion leaves nothing behind either.
#pragma once

// Call once at start-up, before any thread.
void InstallInterruptCleanup();

// Remembers a temporary file for removal on interrupt; returns its slot, or
// -1 when every slot is taken (the file is then only removed on failure).
int RememberTemporaryFile(const char* pszPath);

// Forgets the file of a slot (it was moved into place or removed).
void ForgetTemporaryFile(int nSlot);
