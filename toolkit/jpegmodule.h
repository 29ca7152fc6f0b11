#pragma once

// The JPEG picture module: at start-up it chooses how decoded pictures are stored from the
// screen's depth and adds "jpeg" and "jpg" to the picture format table; at shutdown it takes
// them out again.
void StartJPEGModule();
void StopJPEGModule();
