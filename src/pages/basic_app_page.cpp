/*
 * Builds a settings page of check boxes, each tied to the slot it shows, and leaves reading and
 * writing to the base class. A table drives the construction, so box, caption and slot are paired
 * in one place.
 */
#include "pages/basic_app_page.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include "link/sequences.h"
#include "protocol/names.h"
#include "protocol/registry.h"
#include "protocol/run_state.h"

namespace kt83 {

BasicAppPage::BasicAppPage(Session& session, QWidget* parent)
    : SettingsPage(session,
                   {QStringLiteral("应用设置——基本应用"), LinkState::BasicQuery, seqtext::kParamsRead,
                    QStringLiteral("读取失败！"), seqtext::kParamsWritten, seqtext::kWriteFailed},
                   "Form9", parent) {
    QGroupBox* frame = makeFrame(nullptr, "Frame1", QStringLiteral("基本应用选择"));
    auto* rows = new QVBoxLayout(frame);
    // The slots follow the ParamIds, not the order of the boxes.
    const struct {
        const char* name;
        int slot;
    } switches[] = {
        {"Check1", slot::ChargeQuery},
        {"Check2", slot::EchoTest},
        {"Check3", slot::RemoteSms},
        {"Check4", slot::RemoteGprs},
    };
    // Collected in the loop and handed to bind() in one call, in the table's order.
    QVector<SlotBinding> bindings;
    for (const auto& s : switches) {
        auto* box = new QCheckBox(CaptionOfSlot(s.slot), frame);
        box->setObjectName(QString::fromLatin1(s.name));
        watch(box);
        rows->addWidget(box);
        bindings.append({s.slot, box});
    }
    bind(bindings);
    // Power saving is shown for completeness but the module takes it from elsewhere.
    auto* check5 = new QCheckBox(CaptionOfSlot(slot::PowerSaving), frame);
    // This box is neither watched nor among the bindings, and being disabled it cannot be ticked
    // by the user.
    check5->setObjectName(QStringLiteral("Check5"));
    check5->setEnabled(false);
    rows->addWidget(check5);
    // Takes the spare height, so the boxes stay together at the top.
    rows->addStretch(1);
    setBody(frame);
}

}  // namespace kt83
