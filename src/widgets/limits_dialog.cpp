/*
 * Builds a modal form for two limits and a hysteresis, runs it and returns the chosen values.
 * Degrees makes the number fields with the same precision and step, and AskLimits ties them to the
 * OK button so that a pair in the wrong order cannot be accepted. The dialog lives on the stack
 * and owns its fields, so the values are read before AskLimits returns.
 */
#include "widgets/limits_dialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

namespace thermavik::widgets {

namespace {

// As the command line takes them: -255 to 255 with four decimals; a hysteresis up to 6.
constexpr double kLimitRange = 255;
constexpr double kMostHysteresis = 6;
constexpr int kDecimals = 4;

QString Text(const char* source) {
    return QCoreApplication::translate("LimitsDialog", source);
}

QDoubleSpinBox* Degrees(QWidget* parent, const char* name, double lowest, double highest,
                        double value) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    // Range and decimals must come before the value: a new spin box clamps to 0 to 99.99 and
    // rounds to two decimals, so -10 would become 0 and 0.0625 would become 0.06.
    box->setRange(lowest, highest);
    box->setDecimals(kDecimals);
    box->setSingleStep(0.5);
    box->setSuffix(" ℃");
    box->setValue(value);
    return box;
}

} // namespace

std::optional<LimitChoice> AskLimits(QWidget* parent, const LimitChoice& current) {
    QDialog dialog(parent);
    dialog.setObjectName("limitsDialog");
    dialog.setWindowTitle(Text("Limits"));
    auto* form = new QFormLayout(&dialog);
    auto* upper = Degrees(&dialog, "upper", -kLimitRange, kLimitRange, current.upper);
    auto* lower = Degrees(&dialog, "lower", -kLimitRange, kLimitRange, current.lower);
    auto* hysteresis = Degrees(&dialog, "hysteresis", 0, kMostHysteresis, current.hysteresis);
    form->addRow(Text("Upper limit:"), upper);
    form->addRow(Text("Lower limit:"), lower);
    form->addRow(Text("Hysteresis:"), hysteresis);
    auto* note = new QLabel(Text("The limits apply at once; the hysteresis from the next start. "
                                 "Options given on the command line still win at a start."),
                            &dialog);
    note->setWordWrap(true);
    form->addRow(note);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Captures copies of the pointers, which stay valid as long as the dialog. The comparison is
    // strict, so equal limits also disable OK.
    const auto check = [=] {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(lower->value() < upper->value());
    };
    QObject::connect(upper, &QDoubleSpinBox::valueChanged, &dialog, check);
    QObject::connect(lower, &QDoubleSpinBox::valueChanged, &dialog, check);
    // The starting values were set before the signals were connected, so the button's first state
    // has to be worked out here.
    check();
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return LimitChoice{upper->value(), lower->value(), hysteresis->value()};
}

} // namespace thermavik::widgets
