// The program with its arguments in UTF-8, entered from main, or on Windows
// from wmain (wmain.cpp), which receives them in UTF-16.
#pragma once

int CtconvMain(int argc, char** argv);
