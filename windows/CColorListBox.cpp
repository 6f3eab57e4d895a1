#include "windows/CColorListBox.h"

#include "exchange/CInterfaceColorItem.h"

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
    // The three the list starts with; kinds 3 to 5 start at their defaults so that a file without
    // those records still draws them sensibly.
    const auto defaults = CInterfaceColorItem::DefaultSet();
    m_colors = {MakeColorRef(255, 30, 200), MakeColorRef(0, 255, 0), MakeColorRef(0, 0, 255),
                defaults[3].m_crColor, defaults[4].m_crColor, defaults[5].m_crColor};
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
