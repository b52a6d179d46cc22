#pragma once

#include "platform/prompts.h"

namespace kt83 {

// Real modal message and input boxes with Chinese button captions. A prompt without a title of
// its own carries the application's title.
class DialogPrompts : public Prompts {
public:
    explicit DialogPrompts(QString applicationTitle) : applicationTitle_(std::move(applicationTitle)) {}

    void message(const QString& text, const QString& title = QString()) override;
    Answer confirm(const QString& text, const QString& title = QString()) override;
    std::optional<QString> input(const QString& prompt, const QString& title) override;

private:
    QString titleOr(const QString& title) const { return title.isEmpty() ? applicationTitle_ : title; }

    QString applicationTitle_;
};

}  // namespace kt83
