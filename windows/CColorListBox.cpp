#include "windows/CColorListBox.h"

#include "controls/CEsp.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Owner drawing of one item: blue frame on the current item, a 30-pixel swatch at the right, the text.
class ColorItemDelegate : public QStyledItemDelegate {
public:
    explicit ColorItemDelegate(CColorListBox* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        painter->save();
        painter->fillRect(r, option.palette.base());
        if (index.row() == m_list->currentRow()) {
            painter->setPen(QColor(0, 0, 255));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(r.adjusted(0, 0, -1, -1));
        }
        const QRect swatch = QRect(r.right() - 29, r.top(), 30, r.height()).adjusted(2, 2, -2, -2);
        painter->fillRect(swatch, ToQColor(m_list->GetColor(index.row())));
        painter->setPen(Qt::black);
        painter->drawRect(swatch.adjusted(0, 0, -1, -1));
        painter->setPen(option.palette.text().color());
        painter->drawText(r.adjusted(1, 1, -1, -1), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

private:
    CColorListBox* m_list;
};

} // namespace

CColorListBox::CColorListBox(QWidget* parent) : QListWidget(parent)
{
    // A kind the colour file does not hold is drawn by the display in its own colour: the list starts
    // there, so it shows what the display uses and a choice of one kind leaves the others as they look.
    m_colors = CEsp::OwnColours();
    setItemDelegate(new ColorItemDelegate(this));
    // The frame follows the current item: the whole list is redrawn on a change.
    connect(this, &QListWidget::currentRowChanged, viewport(), qOverload<>(&QWidget::update));
}

ColorRef CColorListBox::GetColor(int index) const
{
    return index >= 0 && index < ColorCount ? m_colors[static_cast<std::size_t>(index)] : 0;
}

void CColorListBox::SetColor(int index, ColorRef colour)
{
    if (index < 0 || index >= ColorCount)
        return;
    m_colors[static_cast<std::size_t>(index)] = colour;
    viewport()->update();
}
