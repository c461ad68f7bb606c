// The envelope options dialog "Optionen Briefumschlagdruck": for each of the
// four envelope formats six margins, three fonts and whether the sender is
// printed, on a tab page with a scaled preview that follows every change.
// Built once at start-up and only shown and hidden afterwards; the envelope
// printout reads margins and fonts straight from its controls, saved or not.
#pragma once

#include "app/envelope_layout.h"

#include <QImage>
#include <QWidget>

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace widgets {
class SpinEdit;
} // namespace widgets

class TForm9 : public QWidget {
    Q_OBJECT
public:
    explicit TForm9(QWidget* parent = nullptr);
    ~TForm9() override;

    QTabWidget* PageControl1 = nullptr;
    std::array<QWidget*, envelope::kFormats> TabSheets{}; // TabSheet1 .. TabSheet4
    std::array<QLabel*, envelope::kFormats> Images{};     // Image1 .. Image4
    // SpinEdit1 .. SpinEdit24: six margins per format, format by format.
    std::array<widgets::SpinEdit*, 24> SpinEdits{};
    std::array<QCheckBox*, envelope::kFormats> CheckBoxes{}; // "drucken"
    // Button3 .. Button14: the three font buttons of each format.
    std::array<QPushButton*, 12> FontButtons{};
    QPushButton* Button1 = nullptr; // "&OK"
    QPushButton* Button2 = nullptr; // "&Abbrechen"

    // Loads every setting and the preview sender, draws the previews.
    void FormCreate();
    // Selects the first tab, then loads as at creation.
    void FormShow();
    // Sets every control from the section "Umschlag"; a missing key leaves
    // its control as it is.
    void Inieinlesen();
    // Stores the 112 keys, then hides; throws settings::WriteError.
    void Button1Click();
    // Back to the values the dialog was shown with (the stored ones, or
    // what the controls held where no key is stored yet), redraws, hides.
    void Button2Click();
    // The font dialog of font n (1 .. 12), and the twelve buttons' handlers.
    void fontButtonClick(int n);
    void Button3Click() { fontButtonClick(1); }
    void Button4Click() { fontButtonClick(2); }
    void Button5Click() { fontButtonClick(3); }
    void Button6Click() { fontButtonClick(4); }
    void Button7Click() { fontButtonClick(5); }
    void Button8Click() { fontButtonClick(6); }
    void Button9Click() { fontButtonClick(7); }
    void Button10Click() { fontButtonClick(8); }
    void Button11Click() { fontButtonClick(9); }
    void Button12Click() { fontButtonClick(10); }
    void Button13Click() { fontButtonClick(11); }
    void Button14Click() { fontButtonClick(12); }
    // A change of a margin or a "drucken" box of format k: the preview is
    // redrawn unless the field has just been emptied. One handler per
    // format, all with the one body.
    void SpinEditChange(int k, const QString& text);
    void SpinEdit1Change(const QString& text) { SpinEditChange(envelope::A6, text); }
    void SpinEdit7Change(const QString& text) { SpinEditChange(envelope::WideA6, text); }
    void SpinEdit13Change(const QString& text) { SpinEditChange(envelope::A5, text); }
    void SpinEdit19Change(const QString& text) { SpinEditChange(envelope::A4, text); }

    // The previews.
    void A6Zeichnen() { draw(envelope::A6); }
    void A6GrossZeichnen() { draw(envelope::WideA6); }
    void A5Zeichnen() { draw(envelope::A5); }
    void A4Zeichnen() { draw(envelope::A4); }
    void draw(int k);
    const QImage& preview(int k) const { return previews_[size_t(k - 1)]; }
    // How often preview k has been drawn.
    int drawCount(int k) const { return draws_[size_t(k - 1)]; }
    const envelope::Sender& previewSender() const { return sender_; }

    // Format k as the controls hold it now: margins as typed, the fonts and
    // the "drucken" box.
    envelope::Format format(int k) const;
    const envelope::Font& envelopeFont(int n) const { return fonts_[size_t(n - 1)]; }
    void setEnvelopeFont(int n, const envelope::Font& font);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildPage(int k);

    // What "&Abbrechen" gives back: the values after the last loading.
    struct Snapshot {
        std::array<envelope::Font, 12> fonts;
        std::array<int, 24> margins{};
        std::array<bool, envelope::kFormats> senders{};
    };
    Snapshot snapshot_;

    std::array<envelope::Font, 12> fonts_;
    envelope::Sender sender_;
    std::array<QImage, envelope::kFormats> previews_;
    std::array<int, envelope::kFormats> draws_{};
    bool placed_ = false;
};

// The one instance, created at start-up after all other windows.
extern TForm9* Form9;
