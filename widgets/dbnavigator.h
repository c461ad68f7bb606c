// The record navigator: ten buttons for the table actions.
//
// btnClick(button) carries out the button's table action if the table is
// open (for delete it first asks "Datensatz löschen?" and does nothing on
// "Abbrechen"), then emits clicked(button) whether or not an action took
// place. An error in the table action propagates before clicked is emitted.
// A mouse click on a button does the same, with errors shown in the error box.
#pragma once

#include <QWidget>
#include <array>

class QToolButton;

namespace widgets {

class DataSource;

class DBNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    static constexpr int kButtons = 10;

    explicit DBNavigator(QWidget* parent = nullptr);
    void setDataSource(DataSource* source);
    void setConfirmDelete(bool on) { confirmDelete_ = on; }
    void setHints(const QStringList& hints);
    QToolButton* button(Button b) const { return buttons_[b]; }

    void btnClick(Button b);

    // The German tooltips of the ten buttons, from first to refresh.
    static QStringList defaultHints();

signals:
    void clicked(widgets::DBNavigator::Button button);

private:
    void updateEnabled();
    void action(Button b);
    DataSource* source_ = nullptr;
    bool confirmDelete_ = true;
    std::array<QToolButton*, kButtons> buttons_{};
};

} // namespace widgets
