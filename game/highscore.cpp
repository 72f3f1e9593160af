// SPDX-License-Identifier: MIT
// The highscore hand-over: tokens, addresses, the H command and the submission at game over.
#include "game/game.h"

#include "digest/md5.h"
#include "generated/buildsettings.h"

#include <string>

namespace morvelt {

namespace {

QString token(const QString& text)
{
    return Token(std::string_view(build::ScoreSaltBytes, sizeof build::ScoreSaltBytes), text);
}

} // namespace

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

QString Game::SubmissionUrl() const
{
    const QString scoreToken = ScoreToken();
    const QString percentToken = PercentToken();
    return HighscorePageUrl() + QStringLiteral("?mod=add&punkte=") + scoreToken
           + QStringLiteral("&prozent=") + percentToken;
}

void Game::openInBrowser(const QString& url)
{
    // A burst of presses of H would start a browser each; the page is already on its way after
    // the first.
    const qint64 now = desktop_.SteadyMsecs();
    if (started_ && url == lastStartedUrl_ && now - lastStart_ < BrowserBurstMs)
        return;
    started_ = true;
    lastStartedUrl_ = url;
    lastStart_ = now;
    desktop_.OpenUrl(url);
}

void Game::showHighscorePage()
{
    Timer1.SetEnabled(false);
    if (AskToSubmit)
        openInBrowser(HighscorePageUrl());
    else
        host_.ShowLink(HighscorePageUrl());
}

void Game::submitScore()
{
    if (AskToSubmit
        && desktop_.Question(
            QStringLiteral("Bestätigung"),
            QStringLiteral("Soll deine Punktzahl in die Online Highscore eingetragen werden?")))
        openInBrowser(SubmissionUrl());
    if (ShowManualLink)
        host_.ShowLink(SubmissionUrl());
}

} // namespace morvelt
