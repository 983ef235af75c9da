/*
 * A box layout of RealtyCode::maxSections pairs of centred line edit and label, made once and
 * never removed. setRule() shows as many pairs as the rule has labels and hides the rest.
 * setCode() clears every edit, splits the code and fills the shown edits in order. setRule() must
 * run first for the filling to stop at the rule's length.
 */
#include "property/boxlayoutrealtycode.h"

#include "foundation/appstate.h"
#include "property/realtycode.h"

#include <QLabel>
#include <QLineEdit>

BoxlayoutRealtyCode::BoxlayoutRealtyCode(QBoxLayout::Direction direction, QWidget *parent)
    : QBoxLayout(direction, parent)
{
    for (int i = 0; i < RealtyCode::maxSections; ++i) {
        auto *edit = new QLineEdit;
        edit->setAlignment(Qt::AlignCenter);
        edit->setObjectName(QStringLiteral("lineSection%1").arg(i + 1));
        auto *label = new QLabel;
        label->setObjectName(QStringLiteral("labSection%1").arg(i + 1));
        edits << edit;
        labels << label;
        addWidget(edit, 0);
        addWidget(label, 0);
    }
}

void BoxlayoutRealtyCode::setRule(const QString &rule)
{
    const QStringList parts = RealtyCode::ruleLabels(rule);
    for (int i = 0; i < RealtyCode::maxSections; ++i) {
        const bool shown = i < parts.size();
        labels[i]->setVisible(shown);
        edits[i]->setVisible(shown);
        if (shown) {
            // Enabling follows editable as it stands at this call; a later change to editable
            // takes effect only when setRule() runs again.
            labels[i]->setEnabled(editable);
            edits[i]->setEnabled(editable);
            labels[i]->setText(parts.at(i));
        }
    }
}

void BoxlayoutRealtyCode::setCode(const QString &code)
{
    for (QLineEdit *e : edits)
        e->clear();
    const QStringList sections = RealtyCode::splitCode(code, codeSeparator);
    for (int i = 0; i < RealtyCode::maxSections && i < sections.size(); ++i) {
        // Hidden by setRule (not merely because the screen is not shown yet) ends the filling.
        if (edits[i]->isHidden())
            break;
        edits[i]->setText(sections.at(i));
    }
}
