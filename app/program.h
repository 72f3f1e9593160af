// SPDX-License-Identifier: MIT
// The program's three windows, made and joined once, in the order of start-up.
#pragma once

#include "app/mmain.h"
#include "app/qtdesktop.h"
#include "dialogs/mmanuell.h"
#include "dialogs/mschwierigkeit.h"

namespace morvelt {

// The main window first: its FormCreate shows the start-up message and starts the first game.
// Then the settings dialog, which copies the game's level, then the link dialog; the main window
// reaches both from then on. Last, the main window is shown. All three live until the end.
class Program {
public:
    explicit Program(Desktop& desktop);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    TForm1 Form1;
    TForm2 Form2;
    TForm3 Form3;
};

} // namespace morvelt
