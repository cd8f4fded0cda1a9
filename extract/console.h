#pragma once

namespace photo2eo {

// Call first thing in main(). The console may go away while a program runs
// (a pipe into `head`, a closed terminal): a write to it then fails instead
// of ending the program, and a standard descriptor closed at the start is
// held so that no file the program opens can take its number.
void survive_a_lost_console();

}  // namespace photo2eo
