// SPDX-License-Identifier: MIT
// The tokens the tests expect: an MD5 of Qt's own (not the game's digest) and the table of
// percentage texts and tokens in tests/data/vectors.tsv, which the page's tests read too.
#pragma once

#include "generated/buildsettings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QLocale>
#include <QString>

#include <array>

namespace morvelt::test {

inline QByteArray buildSalt()
{
    return QByteArray(build::ScoreSaltBytes, sizeof build::ScoreSaltBytes);
}

// The token of a text: MD5 of the salt followed by the text's UTF-8 bytes, in lowercase hex.
inline QString token(const QByteArray& text, const QByteArray& salt = buildSalt())
{
    return QString::fromLatin1(
        QCryptographicHash::hash(salt + text, QCryptographicHash::Md5).toHex());
}

inline QString token(const QString& text, const QByteArray& salt = buildSalt())
{
    return token(text.toUtf8(), salt);
}

// The locale forms of the percentage text: a locale whose decimal separator gives each.
struct PercentForm {
    const char* name;
    QLocale locale;
};

inline const std::array<PercentForm, 3>& percentForms()
{
    static const std::array<PercentForm, 3> forms{{
        {"point", QLocale(QLocale::English, QLocale::UnitedStates)},
        {"comma", QLocale(QLocale::German, QLocale::Germany)},
        {"arabic", QLocale(QLocale::Arabic, QLocale::Egypt)},
    }};
    return forms;
}

// One body count of the table.
struct Vector {
    int body = 0;
    int score = 0;
    std::array<QString, 3> percent; // in the order of percentForms()
    QString table;                  // the page's column: two decimals, comma
    QString scoreToken;
    std::array<QString, 3> percentToken; // in the order of percentForms()
};

struct Vectors {
    QByteArray salt; // the table's fixed salt, not the build's
    QList<Vector> rows;

    // The row of a body count, or nullptr.
    const Vector* find(int body) const
    {
        for (const Vector& v : rows)
            if (v.body == body)
                return &v;
        return nullptr;
    }
};

// Reads the table; empty when the file is missing or a row is malformed.
inline Vectors readVectors()
{
    Vectors out;
    QFile f(QStringLiteral(MORVELT_VECTORS_FILE));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool header = true;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).chopped(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList cells = line.split(QLatin1Char('\t'));
        if (cells.size() == 2 && cells[0] == QLatin1String("salt")) {
            out.salt = cells[1].toLatin1();
            continue;
        }
        if (header) { // the column names
            header = false;
            continue;
        }
        bool bodyOk = false, scoreOk = false;
        Vector v;
        if (cells.size() == 10) {
            v.body = cells[0].toInt(&bodyOk);
            v.score = cells[1].toInt(&scoreOk);
        }
        if (!bodyOk || !scoreOk || out.salt.isEmpty())
            return {};
        v.percent = {cells[2], cells[3], cells[4]};
        v.table = cells[5];
        v.scoreToken = cells[6];
        v.percentToken = {cells[7], cells[8], cells[9]};
        out.rows << v;
    }
    return out;
}

inline const Vectors& vectors()
{
    static const Vectors table = readVectors();
    return table;
}

} // namespace morvelt::test
