// SPDX-License-Identifier: MIT
// The game's typeface: "MS Sans Serif" where it exists, else Liberation Sans, which the set-up installs.
#pragma once

#include <QFont>
#include <QStringList>

namespace morvelt {

inline const QStringList& FontFamilies()
{
    static const QStringList families{QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")};
    return families;
}

inline QFont MorveltFont(int pixelSize, bool bold = false)
{
    QFont font;
    font.setFamilies(FontFamilies());
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace morvelt
