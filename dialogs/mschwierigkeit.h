// SPDX-License-Identifier: MIT
// The settings dialog: difficulty level and highscore mode.
#pragma once

#include "dialogs/updown.h"
#include "game/game.h"
#include "platform/accessibility.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace morvelt {

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(Game& game, QWidget* parent = nullptr);

    void FormShow();
    void Edit1Change();
    void Button1Click();
    // Applies the level and the mode to the game, then hides the dialog.
    void Apply();
    // The announcer through which a screen reader hears a new level or mode.
    void SetAnnouncer(Announcer& announcer) { announcer_ = &announcer; }

    QGroupBox* GroupBox1;
    QLineEdit* Edit1;
    UpDown* UpDown1;
    QGroupBox* GroupBox2;
    QComboBox* ComboBox1;
    QPushButton* Button1;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();

    Game& game_;
    Announcer* announcer_ = nullptr;
};

} // namespace morvelt
