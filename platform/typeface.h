// SPDX-License-Identifier: MIT
// The game's typeface: "MS Sans Serif" where it exists, else Liberation Sans, which the set-up
// installs, else whatever sans-serif face the machine has.
#pragma once

#include <QFont>
#include <QStringList>

namespace morvelt {

inline const QStringList& FontFamilies()
{
    static const QStringList families{QStringLiteral("MS Sans Serif"),
                                      QStringLiteral("Liberation Sans"),
                                      QStringLiteral("sans-serif")};
    return families;
}

inline QFont MorveltFont(int pixelSize, bool bold = false)
{
    QFont font;
    font.setFamilies(FontFamilies());
    // Where none of the families is installed, the fallback is a sans-serif face, not the
    // system's default (often a serif one).
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace morvelt
