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
