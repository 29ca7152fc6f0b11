#pragma once

// The arguments Qt is given: the program's name only, so that Qt's own options (-platform,
// -qwindowtitle, -style, -reverse, ...) cannot change the program, nor a file or folder named
// like one become one. The count, for the application object, and the list it goes with.
int& ProgramNameOnly(int argc, char** argv);
char** ProgramNameOnlyArgv();
