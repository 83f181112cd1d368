/*
 * Turns the automation calls of OctaveServer into calls on the OctaveLink it owns. Each member
 * reads its VARIANT arguments into checked Qt values, calls the link, and leaves through a thrown
 * ComError on any failure, inside guarded with the ProgId. The dispatch ids join the interface
 * description built by octaveServerInfo to the methods bound in dispatchMap, so both must use the
 * same ids. The server owns its link from start on, and deleting the server quits Octave.
 */
#include "platform/octave/octaveserver.h"

#include "platform/octave/octavelink.h"

#include "platform/com/bstr.h"
#include "platform/com/comerror.h"
#include "platform/com/variant.h"

#include <vector>

namespace orlix::octave {

using namespace orlix::com;

namespace {

// The ids run from 1: Visible 1, Quit 2, Execute 3, PutFullMatrix 4. The same values key both the
// description and the bindings.
enum : DISPID {
    idVisible = 1,
    idQuit,
    idExecute,
    idPutFullMatrix,
};

// Every failure below leaves through this throw. Argument errors pass their own HRESULT; the
// default E_FAIL covers Octave's own failures.
[[noreturn]] void fail(const QString &message, HRESULT hr = E_FAIL)
{
    throw ComError(hr, message.toStdString());
}

// The value a by-reference variant points to.
const VARIANT &deref(const VARIANT &v)
{
    // Only one level of VT_BYREF | VT_VARIANT is followed. A null pvarVal leaves the argument
    // itself.
    if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal)
        return *v.pvarVal;
    return v;
}

QString textArgument(const VARIANT &arg, const char *what)
{
    Variant text;
    const VARIANT &v = deref(arg);
    // VariantChangeType also converts numbers and other convertible values, so a number given as
    // the command arrives as its text. Only a value that cannot be converted is a type mismatch.
    if (FAILED(VariantChangeType(&text, &v, 0, VT_BSTR)))
        fail(QStringLiteral("The %1 must be text.").arg(QLatin1String(what)), DISP_E_TYPEMISMATCH);
    return QString::fromUtf8(BStr::copyOf(text.bstrVal).toUtf8());
}

// The safe array of a VT_R8 array argument, given directly or by reference;
// null for none.
SAFEARRAY *doubleArray(const VARIANT &arg)
{
    const VARIANT &v = deref(arg);
    // A plain array and a reference to one are both accepted. Any other type throws, so this path
    // never falls off the end.
    if (v.vt == (VT_ARRAY | VT_R8))
        return v.parray;
    if (v.vt == (VT_BYREF | VT_ARRAY | VT_R8))
        return v.pparray ? *v.pparray : nullptr;
    fail(QStringLiteral("The matrix must be an array of doubles."), DISP_E_TYPEMISMATCH);
}

bool isEmptyImaginary(const VARIANT &arg)
{
    const VARIANT &v = deref(arg);
    // An omitted optional argument arrives as VT_ERROR with DISP_E_PARAMNOTFOUND; it, Empty and
    // Null all mean no imaginary part.
    if (v.vt == VT_EMPTY || v.vt == VT_NULL ||
        (v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND))
        return true;
    // Any value that is not a double array counts as a non-empty imaginary part, and the caller
    // refuses it.
    if ((v.vt & ~VT_BYREF) != (VT_ARRAY | VT_R8))
        return false;
    SAFEARRAY *sa = (v.vt & VT_BYREF) ? (v.pparray ? *v.pparray : nullptr) : v.parray;
    if (!sa)
        return true;
    // The bounds start at lo 0 and hi -1, so a failed query reads as empty. One zero-length
    // dimension, such as bounds 1..0, empties the whole array.
    for (UINT d = 1; d <= SafeArrayGetDim(sa); ++d) {
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(sa, d, &lo);
        SafeArrayGetUBound(sa, d, &hi);
        if (hi < lo)
            return true;
    }
    return false;
}

} // namespace

const InterfaceInfo &octaveServerInfo()
{
    static const InterfaceInfo info{
        u"IOctaveServer",
        IOctaveServer::iid,
        InterfaceKind::Dual,
        u"The MATLAB automation members, served by GNU Octave",
        {
            propPut(idVisible, u"Visible", VT_I4),
            method(idQuit, u"Quit"),
            method(idExecute, u"Execute", {param(u"Command", VT_VARIANT)}, VT_VARIANT),
            method(idPutFullMatrix, u"PutFullMatrix",
                   {param(u"Name", VT_VARIANT), param(u"Workspace", VT_VARIANT),
                    param(u"pr", VT_VARIANT), param(u"pi", VT_VARIANT)}),
        }};
    return info;
}

const DispatchMap<OctaveServer> &OctaveServer::dispatchMap()
{
    static const auto map =
        DispatchMap<OctaveServer>(octaveServerInfo(), ProgId)
            .bind(idVisible, InvokeKind::PropertyPut, &IOctaveServer::put_Visible)
            .bind(idQuit, &IOctaveServer::Quit)
            .bind(idExecute, &IOctaveServer::Execute)
            .bind(idPutFullMatrix, &IOctaveServer::PutFullMatrix);
    return map;
}

OctaveServer::OctaveServer() = default;

OctaveServer::~OctaveServer()
{
    delete m_link; // quits Octave
}

ComPtr<IDispatch> OctaveServer::start(QString *error)
{
    return start(new OctaveLink, error);
}

ComPtr<IDispatch> OctaveServer::start(OctaveLink *link, QString *error)
{
    // On a failed start the link is deleted here, so the caller owns it after neither outcome.
    if (!link->start(error)) {
        delete link;
        return {};
    }
    ComPtr<OctaveServer> server = makeObject<OctaveServer>();
    server->m_link = link;
    ComPtr<IDispatch> result;
    // The returned IDispatch keeps the object alive once the local server pointer releases its
    // reference on return.
    server->QueryInterface(IDispatch::iid, result.putVoid());
    return result;
}

OctaveLink *OctaveServer::linkOf(IDispatch *object)
{
    if (!object)
        return nullptr;
    ComPtr<IOctaveServer> ours;
    if (FAILED(object->QueryInterface(IOctaveServer::iid, ours.putVoid())))
        return nullptr;
    // Objects that do not answer IOctaveServer give null rather than a link.
    return static_cast<OctaveServer *>(ours.get())->m_link;
}

HRESULT OctaveServer::put_Visible(LONG value)
{
    // Any nonzero value means visible. The flag is only stored on the link.
    m_link->setVisible(value != 0);
    return S_OK;
}

// Each call holds a reference to its object: the caller's may be released
// while the call waits for Octave.
HRESULT OctaveServer::Quit()
{
    const ComPtr<IOctaveServer> self(this);
    return guarded(ProgId, [&] { m_link->quit(); });
}

HRESULT OctaveServer::Execute(VARIANT command, VARIANT *result)
{
    const ComPtr<IOctaveServer> self(this);
    return guarded(ProgId, [&] {
        const QString text = textArgument(command, "command");
        QByteArray output;
        QString error;
        if (!m_link->execute(text.toUtf8(), &output, &error))
            fail(error);
        // Octave's output is UTF-8 bytes; they become a BSTR that is moved into result.
        Variant(BStr::fromUtf8(std::string_view(output.constData(), size_t(output.size()))))
            .detachTo(result);
    });
}

HRESULT OctaveServer::PutFullMatrix(VARIANT name, VARIANT workspace, VARIANT real,
                                    VARIANT imaginary)
{
    const ComPtr<IOctaveServer> self(this);
    return guarded(ProgId, [&] {
        // The checks run in this order: text, name, workspace, imaginary part, then the real
        // array. The first check that fails is the one reported.
        const QString n = textArgument(name, "matrix name");
        const QString ws = textArgument(workspace, "workspace name");
        if (!isValidMatrixName(n))
            fail(QStringLiteral("\"%1\" is not a valid matrix name.").arg(n), E_INVALIDARG);
        if (canonicalWorkspace(ws).isEmpty())
            fail(QStringLiteral("\"%1\" is not a workspace; use \"base\" or \"global\".").arg(ws),
                 E_INVALIDARG);
        if (!isEmptyImaginary(imaginary))
            fail(QStringLiteral("Complex matrices are not supported; the imaginary part must be "
                                "empty."),
                 E_INVALIDARG);
        // A reference that holds no array gives a 0 × 0 matrix, which still goes to the link.
        SAFEARRAY *sa = doubleArray(real);
        qsizetype rows = 0, cols = 0;
        const UINT dims = sa ? SafeArrayGetDim(sa) : 0;
        if (sa && dims != 1 && dims != 2)
            fail(QStringLiteral("The matrix must have one or two dimensions."), E_INVALIDARG);
        if (sa) {
            auto extent = [sa](UINT d) {
                LONG lo = 0, hi = -1;
                SafeArrayGetLBound(sa, d, &lo);
                SafeArrayGetUBound(sa, d, &hi);
                return hi < lo ? qsizetype(0) : qsizetype(hi) - lo + 1;
            };
            // For example, a 1-D array with bounds 0..4 gives 5 × 1, and a 2-D array with bounds
            // 1..3 and 1..2 gives 3 × 2.
            rows = extent(1); // one dimension arrives as a column
            cols = dims == 2 ? extent(2) : (rows > 0 ? 1 : 0);
        }
        std::vector<double> values;
        // An empty shape skips locking the array, and an empty values is passed on.
        if (rows * cols > 0) {
            void *data = nullptr;
            if (FAILED(SafeArrayAccessData(sa, &data)))
                fail(QStringLiteral("The matrix cannot be read."));
            // Storage order: the first dimension runs fastest, as Octave's columns do.
            const auto *d = static_cast<const double *>(data);
            // The values are copied before the array is unlocked, so the lock is not held while
            // the link waits for Octave.
            values.assign(d, d + rows * cols);
            SafeArrayUnaccessData(sa);
        }
        QString error;
        if (!m_link->putFullMatrix(n, ws, rows, cols, values, &error))
            fail(error);
    });
}

} // namespace orlix::octave
