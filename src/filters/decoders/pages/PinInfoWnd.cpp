/*
 * Lists the pins of a filter in a combo box and describes the selected one as plain text.
 * `BuildControls` takes the pins once, but `DescribePin` queries the pin anew at each change of
 * the selection, so the text shows its connection at that moment.
 */
#include "filters/decoders/pages/PinInfoWnd.h"

#include "platform/graph/ClassRegistry.h"
#include "util/GraphHelpers.h"
#include "util/GuidText.h"
#include "util/MediaTypeDesc.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QPlainTextEdit>

namespace {

constexpr UiString kPinText{"Pin:", "引脚：", "接腳："};

QString DescribeType(const CMediaType& type)
{
    return CMediaTypeDesc::Dump(type).join('\n') + '\n';
}

QString DescribePin(IPin& pin)
{
    const CLSID clsid = QueryPinOwnerClsid(&pin);
    const std::optional<FilterRegistration> registration = FindClass(clsid);
    // An unregistered class has no registered name, so the filter's own name stands in.
    QString text = QString("Filter : %1 - CLSID : %2\n\n")
                       .arg(registration ? registration->name : pin.Filter().Name(), FormatGuid(clsid));

    const std::optional<CMediaType> current = pin.ConnectionMediaType();
    // Both the peer and the media type are needed; if either is missing, the pin counts as not
    // connected.
    if (const ComPtr<IPin> peer = pin.ConnectedTo(); peer && current) {
        text += QString("- Connected to:\n\nCLSID: %1\nFilter: %2\nPin: %3\n\n")
                    .arg(FormatGuid(QueryPinOwnerClsid(peer)), peer->Filter().Name(), peer->Name());
        text += "- Connection media type:\n\n" + DescribeType(*current);
    } else {
        text += "- Not connected\n\n";
    }

    int number = 0;
    for (const CMediaType& type : pin.EnumMediaTypes()) {
        text += QString("- Enumerated media type %1:\n\n").arg(number++);
        // The current type was already written out above, so only a remark refers to it. Without a
        // current type the comparison is false, and each type is described in full.
        text += type == current ? "Set as the current media type\n\n" : DescribeType(type);
    }
    return text;
}

} // namespace

bool CPinInfoWnd::ConnectObjects(const Objects& objects)
{
    m_filter = FirstWith<IBaseFilter>(objects);
    return m_filter != nullptr;
}

bool CPinInfoWnd::BuildControls()
{
    auto* list = new QComboBox;
    auto* text = new QPlainTextEdit;
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    const std::vector<ComPtr<IPin>> pins = m_filter->EnumPins();
    // Connected before the list is filled, because the first entry added becomes the current one,
    // and that signal writes the first description. The lambda holds its own copy of `pins`, which
    // keeps them referenced while the connection exists; entries are added in the same order, so
    // an index fits both.
    connect(list, &QComboBox::currentIndexChanged, text,
            [text, pins](int index) { text->setPlainText(index < 0 ? QString() : DescribePin(*pins[size_t(index)])); });
    for (const ComPtr<IPin>& pin : pins)
        list->addItem((pin->Direction() == PinDirection::Input ? "[IN] " : "[OUT] ") + pin->Name());

    auto* form = new QFormLayout(this);
    form->addRow(Tr(kPinText), list);
    form->addRow(text);
    return true;
}
