// SPDX-License-Identifier: MIT
// The highscore hand-over: tokens, addresses, the H command and the submission at game over.
#include "game/game.h"

#include "digest/md5.h"
#include "generated/buildsettings.h"

#include <string>

namespace morvelt {

namespace {

// Hashes the text with the build's salt; the view covers the whole ScoreSaltBytes array as sizeof
// counts it, so both the score and the percent tokens use the same salt.
QString token(const QString& text)
{
    return Token(std::string_view(build::ScoreSaltBytes, sizeof build::ScoreSaltBytes), text);
}

} // namespace

// The salt's bytes come first, then the text as UTF-8 from toStdString, and the digest of the
// joined string is returned in hex.
QString Token(std::string_view salt, const QString& text)
{
    std::string s(salt);
    s += text.toStdString();
    return QString::fromStdString(DigestToHex(DigestOfText(s)));
}

QString Game::HighscorePageUrl()
{
    return QString::fromLatin1(build::HighscorePageUrl);
}

QString Game::ScoreToken() const
{
    return token(QString::number(Score));
}

QString Game::PercentToken() const
{
    return token(PercentText());
}

// The page gets the score and the percent only as tokens, never as plain numbers.
QString Game::SubmissionUrl() const
{
    const QString scoreToken = ScoreToken();
    const QString percentToken = PercentToken();
    return HighscorePageUrl() + QStringLiteral("?mod=add&punkte=") + scoreToken
           + QStringLiteral("&prozent=") + percentToken;
}

// The timer stops in both modes; with AskToSubmit, presses at 0 and 500 ms open the browser once,
// since the second lies within BurstMs.
void Game::showHighscorePage(quint64 time)
{
    Timer1.SetEnabled(false);
    if (!AskToSubmit)
        host_.ShowLink(HighscorePageUrl());
    else if (HandOver.StartsBrowser(time))
        desktop_.OpenUrl(HighscorePageUrl());
}

void Game::submitScore()
{
    // The two checks are independent: the browser opens only on a yes, and the link dialog shows
    // whenever ShowManualLink is set.
    if (AskToSubmit
        && desktop_.Question(
            QStringLiteral("Bestätigung"),
            QStringLiteral("Soll deine Punktzahl in die Online Highscore eingetragen werden?")))
        desktop_.OpenUrl(SubmissionUrl());
    if (ShowManualLink)
        host_.ShowLink(SubmissionUrl());
}

} // namespace morvelt
