/*
 * Builds the modal question shown when an address being imported matches one already in the table.
 * A rich-text label sets both addresses side by side. Each of the three buttons stores a policy
 * and accepts the dialog. choice() then reads that policy and the "for all" box, falling back to
 * Skip whenever the dialog was not accepted.
 */
#include "app/duplicate_question.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using exchange::Field;

// Inserts ", " only when both parts are present; otherwise the two are simply concatenated. A name
// with no first name gives the name alone, and two empty fields give an empty text.
QString addressName(const exchange::Address& a)
{
    const QString& name = a[Field::Name];
    const QString& first = a[Field::Vorname];
    if (name.isEmpty() || first.isEmpty()) return name + first;
    return name + QStringLiteral(", ") + first;
}

namespace {

// A few lines that tell two people apart: name, street, town, numbers, e-mail.
QString summary(const exchange::Address& a)
{
    QStringList lines{addressName(a)};
    // Trims so that a missing part leaves no stray blank, and a line of two empty parts becomes
    // empty and is dropped below.
    auto join = [](const QString& x, const QString& y) { return (x + QLatin1Char(' ') + y).trimmed(); };
    for (const QString& line : {join(a[Field::Strasse], a[Field::Nr]), join(a[Field::Plz], a[Field::Ort])})
        if (!line.isEmpty()) lines << line;
    // Only numbers and the e-mail that are set get a line, each prefixed with its field's title.
    for (Field f : {Field::Tel, Field::Handy, Field::Teldienst, Field::Fax, Field::EMail})
        if (!a[f].isEmpty()) lines << exchange::fieldTitle(f) + QStringLiteral(": ") + a[f];
    // Escapes before turning line breaks into <br>, so that characters such as < or & in an
    // address show as text in the rich-text label rather than as markup.
    return lines.join(QLatin1Char('\n')).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

} // namespace

TDuplicateQuestion::TDuplicateQuestion(QWidget* parent, const exchange::Incoming& incoming,
                                       const exchange::Address& existing)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DuplicateQuestion"));
    setWindowTitle(QStringLiteral("Doppelte Adresse"));
    setModal(true);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::RichText);
    // The source is escaped here; the two summaries were already escaped by summary().
    Label1->setText(QStringLiteral("<p>Die Adresse aus %1 ist schon in der Tabelle.</p>"
                                   "<table cellspacing=\"12\"><tr><td><b>Zu importieren:</b><br>%2</td>"
                                   "<td><b>Vorhanden:</b><br>%3</td></tr></table>")
                        .arg(incoming.source.toHtmlEscaped(), summary(incoming.address), summary(existing)));

    SkipButton = new QPushButton(QStringLiteral("&Überspringen"), this);
    SkipButton->setObjectName(QStringLiteral("SkipButton"));
    AddButton = new QPushButton(QStringLiteral("&Trotzdem importieren"), this);
    AddButton->setObjectName(QStringLiteral("AddButton"));
    FillButton = new QPushButton(QStringLiteral("Leere Felder &ergänzen"), this);
    FillButton->setObjectName(QStringLiteral("FillButton"));
    SkipButton->setDefault(true);
    ForAllBox = new QCheckBox(QStringLiteral("Für &alle weiteren Doppelten so verfahren"), this);
    ForAllBox->setObjectName(QStringLiteral("ForAllBox"));

    // Each button stores its policy before accept(), so choice() finds it once the dialog has
    // closed.
    auto answer = [this](exchange::DuplicatePolicy p) {
        policy_ = p;
        accept();
    };
    connect(SkipButton, &QPushButton::clicked, this, [answer] { answer(exchange::DuplicatePolicy::Skip); });
    connect(AddButton, &QPushButton::clicked, this, [answer] { answer(exchange::DuplicatePolicy::Add); });
    connect(FillButton, &QPushButton::clicked, this, [answer] { answer(exchange::DuplicatePolicy::Fill); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SkipButton);
    buttons->addWidget(AddButton);
    buttons->addWidget(FillButton);
    auto* column = new QVBoxLayout(this);
    column->addWidget(Label1);
    column->addWidget(ForAllBox);
    column->addLayout(buttons);
}

exchange::DuplicateChoice TDuplicateQuestion::choice() const
{
    exchange::DuplicateChoice c;
    // Closed or Escape: this one is skipped, the next one asked again.
    c.policy = result() == QDialog::Accepted ? policy_ : exchange::DuplicatePolicy::Skip;
    // The box counts only when a button accepted the dialog; closing the dialog with the box
    // ticked still asks again for the next duplicate.
    c.forAll = result() == QDialog::Accepted && ForAllBox->isChecked();
    return c;
}
