// SPDX-License-Identifier: MIT
// The highscore hand-over: tokens, addresses, the H command and the submission at game over.
#include "game/game.h"

#include "digest/md5.h"
#include "generated/buildsettings.h"

#include <string>

namespace morvelt {

namespace {

std::string salted(const QString& text)
{
    std::string s(std::begin(build::ScoreSaltBytes), std::end(build::ScoreSaltBytes));
    s += text.toStdString();
    return s;
}

QString token(const QString& text)
{
    return QString::fromStdString(DigestToHex(DigestOfText(salted(text))));
}

} // namespace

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

QString Game::SubmissionUrl() const
{
    const QString scoreToken = ScoreToken();
    const QString percentToken = PercentToken();
    return HighscorePageUrl() + QStringLiteral("?mod=add&punkte=") + scoreToken
           + QStringLiteral("&prozent=") + percentToken;
}

void Game::showHighscorePage()
{
    Timer1.SetEnabled(false);
    if (AskToSubmit)
        host_.OpenInBrowser(HighscorePageUrl());
    else
        host_.ShowLink(HighscorePageUrl());
}

void Game::submitScore()
{
    if (AskToSubmit && host_.AskToSubmitScore())
        host_.OpenInBrowser(SubmissionUrl());
    if (ShowManualLink)
        host_.ShowLink(SubmissionUrl());
}

} // namespace morvelt
