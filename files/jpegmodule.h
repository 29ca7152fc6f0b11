#pragma once

// The JPEG picture module: at start-up it chooses how decoded pictures are stored from the
// screen's depth and adds "jpeg" and "jpg" to the picture format table; at shutdown it takes
// them out again.
void StartJPEGModule();
void StopJPEGModule();

// Keeps the JPEG module started for the scope's life where the program has not started it, so
// that code reading decks on its own needs no start-up step of the program's.
class TJPEGModuleScope {
public:
    TJPEGModuleScope();
    ~TJPEGModuleScope();
    TJPEGModuleScope(const TJPEGModuleScope&) = delete;
    TJPEGModuleScope& operator=(const TJPEGModuleScope&) = delete;

private:
    bool m_started = false;
};
