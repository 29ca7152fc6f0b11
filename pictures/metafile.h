#pragma once
// The metafile reader lives in its own library; this name stays for its older users.
#include "pictures/metafile/metafile.h"
