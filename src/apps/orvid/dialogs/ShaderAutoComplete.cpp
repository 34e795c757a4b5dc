/*
 * Offers HLSL functions that match a typed prefix and describes the selected one in a tool tip.
 * Offer fills the list from the static table and stores each entry's key on its item. When the
 * current row changes, OnSelectionChanged uses that key to find the entry again and shows its
 * description below the pop-up. The keyboard focus is meant to stay in the edit widget, so the
 * pop-up refuses it and hands it back if it arrives. Offer neither shows the pop-up nor selects a
 * row; both are left to the caller.
 */
#include "apps/orvid/dialogs/ShaderAutoComplete.h"

#include <QFocusEvent>
#include <QListWidget>
#include <QToolTip>
#include <QVBoxLayout>

// Each value must contain exactly one "|", between signature and description. An entry with none
// or with a second one is passed over by Offer, and so never gets a tip.
const std::map<QString, QString>& HlslIntrinsics()
{
    // Built on the first call and kept until the program ends, so references and iterators into it
    // stay valid. Keys must be unique, which is why the overloads with derivatives carry a
    // trailing "(": "tex2d" and "tex2d(" are separate entries. The map sorts by key, so the order
    // written here does not matter, and "tex2d(" comes between "tex2d" and "tex2dbias".
    static const std::map<QString, QString> table{
        {"abs", "abs(x)|Returns the absolute value of each component of x."},
        {"acos",
         "acos(x)|Returns the arccosine of each component of x. Each component should be in the range [-1, 1]."},
        {"all", "all(x)|Tells whether every component of x is non-zero."},
        {"any", "any(x)|Tells whether any component of x is non-zero."},
        {"asin", "asin(x)|Returns the arcsine of each component of x. Each component should be in the range [-1, 1]."},
        {"atan", "atan(x)|Returns the arctangent of each component of x, in radians."},
        {"atan2", "atan2(y, x)|Returns the arctangent of y / x, using the signs of both to find the quadrant."},
        {"ceil", "ceil(x)|Returns the smallest whole number that is not less than x."},
        {"clamp", "clamp(x, min, max)|Clamps x to the range [min, max]."},
        {"clip", "clip(x)|Discards the pixel when any component of x is below zero."},
        {"cos", "cos(x)|Returns the cosine of x, given in radians."},
        {"cosh", "cosh(x)|Returns the hyperbolic cosine of x."},
        {"cross", "cross(a, b)|Returns the cross product of two 3-component vectors."},
        {"d3dcolortoubyte4", "D3DCOLORtoUBYTE4(x)|Turns the 4-component colour x into bytes, swizzled for indexing."},
        {"ddx", "ddx(x)|Returns how much x changes from this pixel to its right neighbour."},
        {"ddy", "ddy(x)|Returns how much x changes from this pixel to the one below."},
        {"degrees", "degrees(x)|Turns x from radians into degrees."},
        {"determinant", "determinant(m)|Returns the determinant of the square matrix m."},
        {"distance", "distance(a, b)|Returns the distance between the points a and b."},
        {"dot", "dot(a, b)|Returns the dot product of the vectors a and b."},
        {"exp", "exp(x)|Returns e raised to the power x."},
        {"exp2", "exp2(x)|Returns 2 raised to the power x."},
        {"faceforward", "faceforward(n, i, ng)|Returns n or -n, whichever faces away from i as seen through ng."},
        {"floor", "floor(x)|Returns the largest whole number that is not greater than x."},
        {"fmod", "fmod(a, b)|Returns the remainder of a / b, with the sign of a."},
        {"frac", "frac(x)|Returns the fractional part of x."},
        {"frc", "frc(x)|Returns the fractional part of x; the older name of frac."},
        {"frexp", "frexp(x, out exp)|Splits x into a mantissa, returned, and a power of two, written to exp."},
        {"fwidth", "fwidth(x)|Returns abs(ddx(x)) + abs(ddy(x))."},
        {"isfinite", "isfinite(x)|Tells for each component of x whether it is finite."},
        {"isinf", "isinf(x)|Tells for each component of x whether it is infinite."},
        {"isnan", "isnan(x)|Tells for each component of x whether it is not a number."},
        {"ldexp", "ldexp(x, exp)|Returns x times 2 raised to the power exp."},
        {"len", "len(v)|Returns the length of the vector v."},
        {"length", "length(v)|Returns the length of the vector v."},
        {"lerp", "lerp(a, b, s)|Returns a + s * (b - a), the blend of a and b by s."},
        {"lit", "lit(ndotl, ndoth, m)|Returns the ambient, diffuse and specular lighting coefficients."},
        {"log", "log(x)|Returns the natural logarithm of x."},
        {"log10", "log10(x)|Returns the base-10 logarithm of x."},
        {"log2", "log2(x)|Returns the base-2 logarithm of x."},
        {"max", "max(a, b)|Returns the greater of a and b, per component."},
        {"min", "min(a, b)|Returns the lesser of a and b, per component."},
        {"modf", "modf(x, out ip)|Splits x into a fractional part, returned, and a whole part, written to ip."},
        {"mul", "mul(a, b)|Multiplies a by b, as matrices or vectors."},
        {"noise", "noise(x)|Returns Perlin noise for the position x."},
        {"normalize", "normalize(v)|Returns v divided by its length."},
        {"pow", "pow(x, y)|Returns x raised to the power y."},
        {"radians", "radians(x)|Turns x from degrees into radians."},
        {"reflect", "reflect(i, n)|Returns the reflection of the direction i off a surface of normal n."},
        {"refract",
         "refract(i, n, eta)|Returns the refraction of i through a surface of normal n with the index ratio eta."},
        {"round", "round(x)|Returns x rounded to the nearest whole number."},
        {"rsqrt", "rsqrt(x)|Returns 1 / sqrt(x)."},
        {"saturate", "saturate(x)|Clamps x to the range [0, 1]."},
        {"sign", "sign(x)|Returns -1, 0 or 1 by the sign of x."},
        {"sin", "sin(x)|Returns the sine of x, given in radians."},
        {"sincos", "sincos(x, out s, out c)|Writes the sine and the cosine of x to s and c."},
        {"sinh", "sinh(x)|Returns the hyperbolic sine of x."},
        {"smoothstep", "smoothstep(min, max, x)|Returns a smooth Hermite curve from 0 at min to 1 at max."},
        {"sqrt", "sqrt(x)|Returns the square root of x."},
        {"step", "step(a, x)|Returns 1 where x >= a, else 0."},
        {"tan", "tan(x)|Returns the tangent of x, given in radians."},
        {"tanh", "tanh(x)|Returns the hyperbolic tangent of x."},
        {"tex1d", "tex1D(s, t)|Samples the 1-D texture s at t."},
        {"tex1d(", "tex1D(s, t, ddx, ddy)|Samples the 1-D texture s at t, with the given derivatives."},
        {"tex1dproj", "tex1Dproj(s, t)|Samples the 1-D texture s at t divided by its last component."},
        {"tex1dbias", "tex1Dbias(s, t)|Samples the 1-D texture s at t, the mip level shifted by t.w."},
        {"tex2d", "tex2D(s, t)|Samples the 2-D texture s at t."},
        {"tex2d(", "tex2D(s, t, ddx, ddy)|Samples the 2-D texture s at t, with the given derivatives."},
        {"tex2dproj", "tex2Dproj(s, t)|Samples the 2-D texture s at t divided by its last component."},
        {"tex2dbias", "tex2Dbias(s, t)|Samples the 2-D texture s at t, the mip level shifted by t.w."},
        {"tex3d", "tex3D(s, t)|Samples the 3-D texture s at t."},
        {"tex3d(", "tex3D(s, t, ddx, ddy)|Samples the 3-D texture s at t, with the given derivatives."},
        {"tex3dproj", "tex3Dproj(s, t)|Samples the 3-D texture s at t divided by its last component."},
        {"tex3dbias", "tex3Dbias(s, t)|Samples the 3-D texture s at t, the mip level shifted by t.w."},
        {"texcube", "texCUBE(s, t)|Samples the cube texture s in the direction t."},
        {"texcube(",
         "texCUBE(s, t, ddx, ddy)|Samples the cube texture s in the direction t, with the given derivatives."},
        {"texcubeproj",
         "texCUBEproj(s, t)|Samples the cube texture s in the direction t divided by its last component."},
        {"texcubebias",
         "texCUBEbias(s, t)|Samples the cube texture s in the direction t, the mip level shifted by t.w."},
        {"transpose", "transpose(m)|Returns the transpose of the matrix m."},
    };
    return table;
}

namespace {

/// The tip's text buffer holds this many letters.
constexpr int kTipLetters = 255;

} // namespace

// The edit widget becomes the parent, so it destroys the pop-up with itself and m_edit stays valid
// for the pop-up's life. The tool tip flag makes this a window of its own, which may reach beyond
// the editor's edges.
CShaderAutoCompleteDlg::CShaderAutoCompleteDlg(QWidget& edit)
    : QWidget(&edit, Qt::ToolTip | Qt::FramelessWindowHint), m_edit(edit)
{
    // Showing the pop-up must not activate its window, or the next keystrokes would miss the
    // editor.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(this);
    // The list needs its own refusal of the focus; the policy set on the pop-up does not extend to
    // its children.
    m_list->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_list);
    // The new row number is dropped, because OnSelectionChanged asks the list for its current
    // item.
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { OnSelectionChanged(); });
    hide();
}

// The comparison is case-sensitive and the keys are in lower case, so the caller has to lower the
// word first: "tex2" finds entries, "Tex2" none. An empty word matches every name and offers the
// whole table. "tex2d" gives four entries, while "tex2d(" gives only the overload with
// derivatives.
bool CShaderAutoCompleteDlg::Offer(const QString& word)
{
    // Each call starts afresh; without this, matches for the previous prefix would remain among
    // the new ones.
    m_list->clear();
    for (const auto& [name, text] : HlslIntrinsics()) {
        const QStringList parts = text.split('|');
        if (parts.size() != 2 || !name.startsWith(word))
            continue;
        // Passing the list as parent appends the item and makes the list its owner, so a later
        // clear deletes it.
        auto* item = new QListWidgetItem(parts[0], m_list);
        // The key cannot be recovered from the visible text, since both overloads of tex2D show
        // the same name before the bracket. It is kept on the item for OnSelectionChanged.
        item->setData(Qt::UserRole, name);
    }
    return m_list->count() > 0;
}

QString CShaderAutoCompleteDlg::SelectedName() const
{
    const QListWidgetItem* item = m_list->currentItem();
    // Cuts the signature at its first bracket, so "tex2D(s, t)" gives "tex2D" in the spelling HLSL
    // expects, not the lower-case key. Both overloads give the same name.
    return item ? item->text().section('(', 0, 0) : QString();
}

void CShaderAutoCompleteDlg::OnSelectionChanged()
{
    // The old tip goes first, so that the early returns below leave neither a visible tip nor
    // stale text in m_tip.
    QToolTip::hideText();
    m_tip.clear();
    // There is no current item when the selection has been removed, for example after the list is
    // emptied.
    const QListWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    const auto entry = HlslIntrinsics().find(item->data(Qt::UserRole).toString());
    if (entry == HlslIntrinsics().end())
        return;
    const QStringList parts = entry->second.split('|');
    if (parts.size() != 2)
        return;
    // Longer descriptions are cut at the limit, and the same cut text is what Tip() returns.
    m_tip = parts[1].left(kTipLetters);
    // One pixel below the pop-up's lower left corner, so that the tip does not cover the list. The
    // position has to be in screen coordinates.
    QToolTip::showText(mapToGlobal(QPoint(0, height() + 1)), m_tip, this);
}

void CShaderAutoCompleteDlg::hideEvent(QHideEvent* event)
{
    // The tip is a separate window and would otherwise stay on the screen after the pop-up has
    // gone. m_tip keeps its text.
    QToolTip::hideText();
    QWidget::hideEvent(event);
}

// A second guard beside the focus policy, which does not stop code from calling setFocus on the
// pop-up: the focus goes straight on to the editor.
void CShaderAutoCompleteDlg::focusInEvent(QFocusEvent*)
{
    m_edit.setFocus();
}
