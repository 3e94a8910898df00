/*
 * Builds the two dialogs from Qt widgets. SelectSourceDialog shows the source labels with one row
 * highlighted and reports the accepted row through Selected; without sources it shows one inert
 * line and only Cancel does anything. SourceDialog lets its owner fill the resolution and mode
 * lists, hear Scan and Cancel through onScan and onCancel, and drive the enabled controls, cursor
 * and progress bar through SetPhase and SetProgress. It never closes itself: every way of
 * cancelling ends in reject, which only asks the owner.
 */
#include "twain/dsm/Dialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

const char *const SelectSourceDialog::kNoSourceText = "No scanner or camera was found.";

SelectSourceDialog::SelectSourceDialog(QWidget *parent, const QStringList &sources, int current)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectSourceDialog"));
    setWindowTitle(QStringLiteral("Select Source"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("Sources:"), this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("SourceList"));
    m_list->setAccessibleName(QStringLiteral("Sources"));
    label->setBuddy(m_list);
    auto *buttons = new QDialogButtonBox(this);
    m_select = buttons->addButton(QStringLiteral("Select"), QDialogButtonBox::AcceptRole);
    m_select->setObjectName(QStringLiteral("Select"));
    QPushButton *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Cancel"));
    layout->addWidget(label);
    layout->addWidget(m_list);
    layout->addWidget(buttons);

    m_empty = sources.isEmpty();
    if (m_empty) {
        // With no flags the message line cannot be selected or activated, and m_empty makes
        // Selected ignore the row anyway.
        auto *item = new QListWidgetItem(QString::fromLatin1(kNoSourceText), m_list);
        item->setFlags(Qt::NoItemFlags);
        m_select->setEnabled(false);
        cancel->setDefault(true);
    } else {
        m_list->addItems(sources);
        // An out-of-range current, such as -1 or 5 with three sources, falls back to the first
        // row.
        m_list->setCurrentRow(current >= 0 && current < sources.size() ? current : 0);
        m_select->setDefault(true);
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Double-clicking a row accepts as well, except on the message line shown without sources.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
        if (!m_empty)
            accept();
    });
    // Select follows the highlight: row -1 (nothing current) turns it off, and without sources it
    // stays off.
    connect(m_list, &QListWidget::currentRowChanged, this,
            [this](int row) { m_select->setEnabled(!m_empty && row >= 0); });
    resize(360, 240);
}

int SelectSourceDialog::Selected() const
{
    // A rejected or unanswered dialog and the empty list all give -1, so the message line is never
    // mistaken for row 0.
    if (m_empty || result() != QDialog::Accepted)
        return -1;
    return m_list->currentRow();
}

SourceDialog::SourceDialog(QWidget *parent, const QString &title) : QDialog(parent)
{
    setObjectName(QStringLiteral("SourceDialog"));
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_resolution = new QComboBox(this);
    m_resolution->setObjectName(QStringLiteral("Resolution"));
    m_resolution->setAccessibleName(QStringLiteral("Resolution"));
    m_mode = new QComboBox(this);
    m_mode->setObjectName(QStringLiteral("Mode"));
    m_mode->setAccessibleName(QStringLiteral("Color mode"));
    form->addRow(QStringLiteral("Resolution (dpi):"), m_resolution);
    form->addRow(QStringLiteral("Color mode:"), m_mode);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("Status"));
    m_status->setWordWrap(true);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("Progress"));
    m_progress->setAccessibleName(QStringLiteral("Scan progress"));
    // The bar counts in thousandths; SetProgress maps byte counts onto that scale.
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->hide();
    auto *buttons = new QDialogButtonBox(this);
    m_scan = buttons->addButton(QStringLiteral("Scan"), QDialogButtonBox::ActionRole);
    m_scan->setObjectName(QStringLiteral("Scan"));
    m_scan->setDefault(true);
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("Cancel"));
    layout->addLayout(form);
    layout->addWidget(m_status);
    layout->addWidget(m_progress);
    layout->addWidget(buttons);
    // Scan does not close the dialog; it only calls onScan when one is set.
    connect(m_scan, &QPushButton::clicked, this, [this] {
        if (onScan)
            onScan();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
    setMinimumWidth(320);
}

void SourceDialog::SetResolutions(const std::vector<int> &dpis, int current)
{
    m_resolution->clear();
    for (int dpi : dpis)
        m_resolution->addItem(QString::number(dpi), dpi);
    // findData matches the dpi stored with each item; with no match the combo keeps its first
    // entry, so ChosenResolution reports the first dpi.
    const int index = m_resolution->findData(current);
    if (index >= 0)
        m_resolution->setCurrentIndex(index);
    m_resolution->setEnabled(!dpis.empty());
}

void SourceDialog::SetModes(const QStringList &modes, const QString &current)
{
    m_mode->clear();
    m_mode->addItems(modes);
    const int index = m_mode->findText(current);
    if (index >= 0)
        m_mode->setCurrentIndex(index);
    m_mode->setEnabled(!modes.isEmpty());
}

int SourceDialog::ChosenResolution() const
{
    // An empty list has index -1 and gives 0.
    return m_resolution->currentIndex() < 0 ? 0 : m_resolution->currentData().toInt();
}

QString SourceDialog::ChosenMode() const
{
    return m_mode->currentText();
}

void SourceDialog::SetPhase(Phase phase)
{
    m_phase = phase;
    const bool idle = phase == Phase::Idle;
    m_scan->setEnabled(idle);
    // Cancel stays usable while scanning so it can stop the scan; only a transfer turns it off.
    m_cancel->setEnabled(phase != Phase::Transferring);
    // A list is turned back on only when it has entries, as SetResolutions and SetModes do.
    m_resolution->setEnabled(idle && m_resolution->count() > 0);
    m_mode->setEnabled(idle && m_mode->count() > 0);
    // Each scan restarts the bar at zero in thousandths, undoing an activity bar left by
    // SetProgress.
    if (phase == Phase::Scanning) {
        m_progress->setRange(0, 1000);
        m_progress->setValue(0);
    }
    m_progress->setVisible(!idle);
    if (idle)
        unsetCursor();
    else
        setCursor(Qt::BusyCursor);
}

void SourceDialog::SetStatus(const QString &text)
{
    m_status->setText(text);
}

void SourceDialog::SetProgress(uint64_t done, uint64_t expected)
{
    if (expected == 0) {
        // A range of 0 to 0 makes Qt show a moving busy bar instead of a value.
        m_progress->setRange(0, 0);
        return;
    }
    m_progress->setRange(0, 1000);
    // Example: 300 of 1200 bytes gives 300 * 1000 / 1200 = 250; a done count above expected is
    // clamped, giving 1000.
    m_progress->setValue(int(std::min<uint64_t>(done, expected) * 1000 / expected));
}

void SourceDialog::closeEvent(QCloseEvent *event)
{
    // The close button never closes the window; it becomes the same request as Cancel and Esc.
    event->ignore();
    reject();
}

void SourceDialog::reject()
{
    // Without an enabled Cancel, during a transfer, the request is dropped; the dialog is never
    // hidden here, only onCancel decides what follows.
    if (m_cancel->isEnabled() && onCancel)
        onCancel();
}
