// SPDX-License-Identifier: MIT
// The highscore link dialog: shows an address and copies it to the clipboard.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace morvelt {

class TForm3 : public QWidget {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);

    // The field takes at most this many characters: far more than the longest address the
    // game makes (a host name of 253 characters, a port and two tokens: under 400), while typing
    // and pasting into it stay instant.
    static constexpr int MaxAddressLength = 2048;

    // Shows the dialog and puts the address into its field.
    void ShowAddress(const QString& url);

    void Button1Click(); // "Abbrechen"
    void Button2Click(); // "kopieren"

    QLineEdit* Edit1;
    QPushButton* Button2;
    QPushButton* Button1;

private:
    void FormCreate();
};

} // namespace morvelt
