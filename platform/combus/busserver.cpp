#include "platform/combus/busserver.h"

#include "platform/base/wholefile.h"
#include "platform/com/bstr.h"
#include "platform/com/comerror.h"
#include "platform/com/dispatchcall.h"
#include "platform/com/oleauto.h"
#include "platform/com/variant.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QTimer>

#include <cstring>
#include <deque>
#include <map>
#include <unistd.h>

using namespace orlix::com;

namespace orlix::combus {

namespace {

const QString kRoot = QStringLiteral("/Orlix");
const QString kClassObjectPath = QStringLiteral("/Orlix/ClassObject");
const QString kFactoryInterface = QStringLiteral("Orlix.IClassFactory");
const QString kUnknownInterface = QStringLiteral("Orlix.IUnknown");
const QString kError = QStringLiteral("Orlix.Error");
const QString kInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");

QString fromU16(std::u16string_view s)
{
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

// The bus signature of a value of type t.
QString signatureOf(const TypeDesc &t)
{
    const VARTYPE vt = t.variantType();
    if (vt & VT_ARRAY) {
        QString elem;
        switch (vt & VT_TYPEMASK) {
        case VT_I2: elem = "n"; break;
        case VT_I4: elem = "i"; break;
        case VT_R8: elem = "d"; break;
        case VT_BSTR: elem = "s"; break;
        case VT_BOOL: elem = "b"; break;
        default: elem = "v"; break;
        }
        return "(aiaua" + elem + ")";
    }
    switch (vt) {
    case VT_I2: return "n";
    case VT_UI2: return "q";
    case VT_I4: return "i";
    case VT_R8: return "d";
    case VT_BSTR: return "s";
    case VT_BOOL: return "b";
    case VT_DISPATCH:
    case VT_UNKNOWN: return "o";
    default: return "v";
    }
}

QString busMemberName(const MemberInfo &m)
{
    const QString name = fromU16(m.name);
    switch (m.kind) {
    case InvokeKind::PropertyGet: return "get_" + name;
    case InvokeKind::PropertyPut: return "put_" + name;
    case InvokeKind::PropertyPutRef: return "putref_" + name;
    default: return name;
    }
}

QString inSignature(const MemberInfo &m)
{
    QString s;
    for (const ParamInfo &p : m.params)
        s += signatureOf(p.type);
    return s;
}

QString xmlEscape(QString s)
{
    return s.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;").replace('"', "&quot;");
}

QString introspectInterface(const InterfaceInfo &itf)
{
    QString x = QStringLiteral("  <interface name=\"Orlix.%1\">\n").arg(fromU16(itf.name));
    if (!itf.help.empty())
        x += QStringLiteral("    <annotation name=\"Orlix.Help\" value=\"%1\"/>\n")
                 .arg(xmlEscape(fromU16(itf.help)));
    for (const MemberInfo *m : itf.allMembers()) {
        x += QStringLiteral("    <method name=\"%1\">\n").arg(busMemberName(*m));
        x += QStringLiteral("      <annotation name=\"Orlix.DispId\" value=\"%1\"/>\n").arg(m->id);
        if (!m->help.empty())
            x += QStringLiteral("      <annotation name=\"Orlix.Help\" value=\"%1\"/>\n")
                     .arg(xmlEscape(fromU16(m->help)));
        for (const ParamInfo &p : m->params)
            x += QStringLiteral("      <arg name=\"%1\" type=\"%2\" direction=\"in\"/>\n")
                     .arg(p.name.empty() ? QStringLiteral("value") : fromU16(p.name),
                          signatureOf(p.type));
        if (m->result.vt != VT_EMPTY)
            x += QStringLiteral("      <arg name=\"result\" type=\"%1\" direction=\"out\"/>\n")
                     .arg(signatureOf(m->result));
        x += QStringLiteral("    </method>\n");
    }
    x += QStringLiteral("  </interface>\n");
    return x;
}

struct BadInput
{
    QString name;
    QString message;
};

// ---- safe arrays on the bus

template <class T> QList<T> elementsOf(SAFEARRAY *sa, qint64 count)
{
    QList<T> out;
    out.resize(count);
    if (count) {
        void *data = nullptr;
        SafeArrayAccessData(sa, &data);
        std::memcpy(out.data(), data, std::size_t(count) * sizeof(T));
        SafeArrayUnaccessData(sa);
    }
    return out;
}

void writeArray(QDBusArgument &arg, SAFEARRAY *sa, VARTYPE declaredElement)
{
    QList<int> lbounds;
    QList<uint> counts;
    VARTYPE elem = declaredElement;
    qint64 total = 0;
    if (sa) {
        SafeArrayGetVartype(sa, &elem);
        const UINT dims = SafeArrayGetDim(sa);
        total = 1;
        for (UINT i = 0; i < dims; ++i) {
            // Dimension 1 of the array is the first one listed (the fastest).
            lbounds << int(sa->rgsabound[dims - 1 - i].lLbound);
            counts << uint(sa->rgsabound[dims - 1 - i].cElements);
            total *= sa->rgsabound[dims - 1 - i].cElements;
        }
    }
    arg.beginStructure();
    arg << lbounds << counts;
    switch (elem) {
    case VT_I2: arg << (sa ? elementsOf<qint16>(sa, total) : QList<qint16>{}); break;
    case VT_I4: arg << (sa ? elementsOf<qint32>(sa, total) : QList<qint32>{}); break;
    case VT_R8: arg << (sa ? elementsOf<double>(sa, total) : QList<double>{}); break;
    default: arg << QList<qint16>{}; break;
    }
    arg.endStructure();
}

template <class T> SAFEARRAY *readArrayData(const QDBusArgument &arg, VARTYPE vt,
                                            const QList<int> &lbounds, const QList<uint> &counts)
{
    QList<T> data;
    arg >> data;
    arg.endStructure();
    qint64 total = counts.isEmpty() ? 0 : 1;
    for (uint c : counts) {
        total *= c;
        if (total > BusClassServer::MaxArrayElements)
            throw BadInput{kInvalidArgs, "The array is too large."};
    }
    if (total != data.size())
        throw BadInput{kInvalidArgs, "The array's counts do not match its elements."};
    if (counts.isEmpty())
        return nullptr;
    std::vector<SAFEARRAYBOUND> bounds(std::size_t(counts.size()));
    for (qsizetype i = 0; i < counts.size(); ++i)
        bounds[std::size_t(i)] = {ULONG(counts[i]), LONG(lbounds[i])};
    SAFEARRAY *sa = SafeArrayCreate(vt, UINT(bounds.size()), bounds.data());
    if (!sa)
        throw BadInput{kError, "Out of memory."};
    void *p = nullptr;
    SafeArrayAccessData(sa, &p);
    if (total)
        std::memcpy(p, data.constData(), std::size_t(total) * sizeof(T));
    SafeArrayUnaccessData(sa);
    return sa;
}

SAFEARRAY *readArray(const QDBusArgument &arg)
{
    const QString sig = arg.currentSignature();
    QList<int> lbounds;
    QList<uint> counts;
    arg.beginStructure();
    arg >> lbounds >> counts;
    if (lbounds.size() != counts.size() || counts.size() > 8)
        throw BadInput{kInvalidArgs, "The array's bounds and counts do not match."};
    if (sig == "(aiauan)")
        return readArrayData<qint16>(arg, VT_I2, lbounds, counts);
    if (sig == "(aiauai)")
        return readArrayData<qint32>(arg, VT_I4, lbounds, counts);
    if (sig == "(aiauad)")
        return readArrayData<double>(arg, VT_R8, lbounds, counts);
    throw BadInput{kInvalidArgs, "Arrays hold n, i or d elements."};
}

bool isArraySignature(const QString &sig)
{
    return sig == "(aiauan)" || sig == "(aiauai)" || sig == "(aiauad)";
}

} // namespace

// ---------------------------------------------------------------- the server

class BusClassServer::Impl : public QDBusVirtualObject
{
public:
    struct Exported
    {
        ComPtr<IDispatch> object;
        const InterfaceInfo *itf = nullptr;
        QString path;
        QHash<QString, int> refs; // per client
    };

    BusClassServer *q;
    QString serviceName;
    ComPtr<IClassFactory> factory;
    const InterfaceInfo *classItf;
    bool singleUse;
    QDBusConnection connection{QString()};
    QString connectionName;
    bool connected = false;
    bool nameOwned = false;
    bool busy = false;
    bool held = false;
    std::deque<QDBusMessage> waiting;
    std::map<quint64, Exported> objects;  // by number
    QHash<IUnknown *, quint64> numberOf;  // by identity
    QHash<QString, bool> allowed;         // sender -> same user
    std::unique_ptr<QDBusPendingCallWatcher> userCheck; // the daemon asked of a new sender
    std::unique_ptr<QDBusServiceWatcher> watcher; // clients that hold references
    int totalRefs = 0;

    Impl(BusClassServer *owner, QString name, IClassFactory *f, const InterfaceInfo &itf, bool single)
        : q(owner), serviceName(std::move(name)), factory(f), classItf(&itf), singleUse(single)
    {
    }

    static quint64 nextNumber()
    {
        static std::atomic<quint64> n{0};
        return ++n;
    }

    // ---- references

    QString hand(IDispatch *object, const InterfaceInfo &itf, const QString &client)
    {
        ComPtr<IUnknown> identity;
        object->QueryInterface(IUnknown::iid, reinterpret_cast<void **>(identity.put()));
        quint64 n = numberOf.value(identity.get(), 0);
        if (!n) {
            n = nextNumber();
            Exported e;
            e.object = ComPtr<IDispatch>(object);
            e.itf = &itf;
            e.path = QStringLiteral("/Orlix/%1/%2").arg(processToken()).arg(n);
            objects.emplace(n, std::move(e));
            numberOf.insert(identity.get(), n);
        }
        Exported &e = objects.at(n);
        if (watcher && !watcher->watchedServices().contains(client)) {
            watcher->addWatchedService(client);
            confirmPresent(client);
        }
        ++e.refs[client];
        ++totalRefs;
        return e.path;
    }

    // A client that left before its watch was set is not seen leaving: the
    // daemon, asked after setting it, tells whether it is still there.
    void confirmPresent(const QString &client)
    {
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
        ask << client;
        auto *asked = new QDBusPendingCallWatcher(connection.asyncCall(ask), q);
        QObject::connect(asked, &QDBusPendingCallWatcher::finished, q,
                         [this, client](QDBusPendingCallWatcher *w) {
                             const QDBusPendingReply<bool> present = *w;
                             w->deleteLater();
                             if (present.isValid() && !present.isError() && !present.value())
                                 clientGone(client);
                         });
    }

    void forget(quint64 n)
    {
        auto it = objects.find(n);
        if (it == objects.end())
            return;
        numberOf.remove(numberOf.key(n));
        // The object goes after the table entry: its end may call back.
        ComPtr<IDispatch> keep = std::move(it->second.object);
        objects.erase(it);
    }

    void dropRefs(quint64 n, const QString &client, int count)
    {
        auto it = objects.find(n);
        if (it == objects.end())
            return;
        int &refs = it->second.refs[client];
        const int dropped = std::min(refs, count);
        refs -= dropped;
        totalRefs -= dropped;
        if (refs <= 0)
            it->second.refs.remove(client);
        if (it->second.refs.isEmpty())
            forget(n);
        if (dropped && totalRefs == 0)
            emit q->lastReferenceReleased();
    }

    void clientGone(const QString &client)
    {
        allowed.remove(client);
        if (watcher)
            watcher->removeWatchedService(client);
        std::vector<quint64> held;
        for (const auto &[n, e] : objects)
            if (e.refs.contains(client))
                held.push_back(n);
        for (quint64 n : held)
            dropRefs(n, client, std::numeric_limits<int>::max());
    }

    Exported *objectAt(const QString &path)
    {
        for (auto &[n, e] : objects)
            if (e.path == path)
                return &e;
        return nullptr;
    }

    // ---- QDBusVirtualObject

    QString introspect(const QString &path) const override
    {
        if (path == kClassObjectPath)
            return QStringLiteral("  <interface name=\"Orlix.IClassFactory\">\n"
                                  "    <method name=\"CreateInstance\">\n"
                                  "      <arg name=\"object\" type=\"o\" direction=\"out\"/>\n"
                                  "    </method>\n  </interface>\n");
        for (const auto &[n, e] : objects)
            if (e.path == path)
                return introspectInterface(*e.itf) +
                       QStringLiteral("  <interface name=\"Orlix.IUnknown\">\n"
                                      "    <method name=\"Release\"/>\n  </interface>\n");
        return {};
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage ||
            message.interface().startsWith(QLatin1String("org.freedesktop.DBus.")))
            return false; // introspection and the like are the bus library's
        const QString path = message.path();
        if (path != kClassObjectPath && !objectAt(path))
            return false;
        message.setDelayedReply(true);
        waiting.push_back(message);
        if (!busy && !held)
            QTimer::singleShot(0, q, [this] { drain(); });
        return true;
    }

    void drain()
    {
        while (!busy && !held && !userCheck && !waiting.empty()) {
            // A new caller's user is asked of the bus daemon first; the calls
            // wait in their order meanwhile, and the thread goes on serving.
            if (!allowed.contains(waiting.front().service())) {
                askUser(waiting.front().service());
                return;
            }
            QDBusMessage message = std::move(waiting.front());
            waiting.pop_front();
            busy = true;
            QDBusMessage reply;
            try {
                reply = answer(message);
            } catch (const BadInput &bad) {
                reply = message.createErrorReply(bad.name, bad.message);
            } catch (...) {
                reply = errorReply(message, E_UNEXPECTED, u"The call failed.", u"");
            }
            busy = false;
            if (!message.isReplyRequired() && reply.type() != QDBusMessage::ErrorMessage)
                continue;
            connection.send(reply);
        }
    }

    static QDBusMessage errorReply(const QDBusMessage &message, HRESULT hr,
                                   std::u16string_view description, std::u16string_view source)
    {
        QDBusMessage reply = message.createErrorReply(kError, fromU16(description));
        // The bus library puts the description first: (description, HRESULT, source).
        reply.setArguments({qint32(hr), fromU16(source)});
        return reply;
    }

    void askUser(const QString &sender)
    {
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixUser"));
        ask << sender;
        userCheck = std::make_unique<QDBusPendingCallWatcher>(connection.asyncCall(ask));
        QObject::connect(userCheck.get(), &QDBusPendingCallWatcher::finished, q,
                         [this, sender](QDBusPendingCallWatcher *w) {
                             const QDBusPendingReply<uint> uid = *w;
                             allowed.insert(sender, uid.isValid() && !uid.isError() &&
                                                        uid.value() == ::getuid());
                             userCheck.release()->deleteLater();
                             drain();
                         });
    }

    // Asked by drain() before the caller's first call is answered; a caller
    // the daemon does not vouch for is refused.
    bool sameUser(const QString &sender) const { return allowed.value(sender, false); }

    QDBusMessage answer(const QDBusMessage &message)
    {
        const QString sender = message.service();
        if (!sameUser(sender))
            return message.createErrorReply(QDBusError::AccessDenied,
                                            "Only the session's own user may call.");
        const QString path = message.path();
        if (path == kClassObjectPath)
            return createInstance(message);
        Exported *e = objectAt(path);
        if (!e)
            return message.createErrorReply(QDBusError::UnknownObject, "No such object.");
        if (message.interface() == kUnknownInterface && message.member() == "Release") {
            if (!message.signature().isEmpty())
                throw BadInput{kInvalidArgs, "Release takes no arguments."};
            if (!e->refs.contains(sender))
                return message.createErrorReply(kError, "The caller holds no reference.");
            for (const auto &[num, obj] : objects)
                if (&obj == e) {
                    dropRefs(num, sender, 1);
                    break;
                }
            return message.createReply();
        }
        return call(message, *e);
    }

    QDBusMessage createInstance(const QDBusMessage &message)
    {
        if (message.member() != "CreateInstance" ||
            (!message.interface().isEmpty() && message.interface() != kFactoryInterface))
            return message.createErrorReply(QDBusError::UnknownMethod, "No such method.");
        if (!message.signature().isEmpty())
            throw BadInput{kInvalidArgs, "CreateInstance takes no arguments."};
        if (singleUse && !nameOwned)
            return message.createErrorReply(kError, "The class object has served its client.");
        ComPtr<IDispatch> object;
        const HRESULT hr =
            factory->CreateInstance(nullptr, classItf->iid, reinterpret_cast<void **>(object.put()));
        if (FAILED(hr))
            return failure(message, hr, u"");
        const QString objectPath = hand(object.get(), *classItf, message.service());
        if (singleUse)
            releaseName();
        return message.createReply(QVariant::fromValue(QDBusObjectPath(objectPath)));
    }

    QDBusMessage failure(const QDBusMessage &message, HRESULT hr, std::u16string_view source)
    {
        ComPtr<IErrorInfo> info;
        GetErrorInfo(0, info.put());
        BStr description, src;
        if (info) {
            info->GetDescription(description.put());
            info->GetSource(src.put());
        }
        return errorReply(message, hr, description.view(),
                          src.view().empty() ? source : src.view());
    }

    // ---- calls on objects

    const MemberInfo *memberFor(const InterfaceInfo &itf, const QString &interface,
                                const QString &member) const
    {
        if (!interface.isEmpty() && interface != "Orlix." + fromU16(itf.name))
            return nullptr;
        for (const MemberInfo *m : itf.allMembers())
            if (busMemberName(*m) == member)
                return m;
        return nullptr;
    }

    Variant toVariant(const QVariant &value, const TypeDesc &t)
    {
        Variant v;
        const VARTYPE vt = t.variantType();
        if (vt & VT_ARRAY) {
            VARIANT &raw = *v.put();
            raw.vt = vt;
            raw.parray = readArray(qvariant_cast<QDBusArgument>(value));
            return v;
        }
        switch (vt) {
        case VT_I2: return Variant(std::int16_t(value.value<qint16>()));
        case VT_UI2: return Variant(std::uint16_t(value.value<quint16>()));
        case VT_I4: return Variant(std::int32_t(value.toInt()));
        case VT_R8: return Variant(value.toDouble());
        case VT_BOOL: return Variant(value.toBool());
        case VT_BSTR: return Variant(value.toString().toStdU16String());
        case VT_DISPATCH:
        case VT_UNKNOWN: {
            const QString path = value.value<QDBusObjectPath>().path();
            if (path == "/")
                return Variant(static_cast<IDispatch *>(nullptr));
            Exported *e = objectAt(path);
            if (!e)
                throw ComError(E_UNEXPECTED, "The object passed is not one of this program's.");
            return Variant(e->object.get());
        }
        default: return fromBusVariant(value.value<QDBusVariant>().variant());
        }
    }

    Variant fromBusVariant(const QVariant &value)
    {
        if (value.userType() == qMetaTypeId<QDBusArgument>()) {
            const auto arg = qvariant_cast<QDBusArgument>(value);
            if (!isArraySignature(arg.currentSignature()))
                throw BadInput{kInvalidArgs, "A variant holds n, i, d, s, b or an array."};
            Variant v;
            VARIANT &raw = *v.put();
            SAFEARRAY *sa = readArray(arg);
            VARTYPE elem = VT_I2;
            if (sa)
                SafeArrayGetVartype(sa, &elem);
            raw.vt = VARTYPE(VT_ARRAY | elem);
            raw.parray = sa;
            return v;
        }
        switch (value.userType()) {
        case QMetaType::Short: return Variant(std::int16_t(value.value<qint16>()));
        case QMetaType::Int: return Variant(std::int32_t(value.toInt()));
        case QMetaType::Double: return Variant(value.toDouble());
        case QMetaType::Bool: return Variant(value.toBool());
        case QMetaType::QString: return Variant(value.toString().toStdU16String());
        default: throw BadInput{kInvalidArgs, "A variant holds n, i, d, s, b or an array."};
        }
    }

    void appendResult(QDBusMessage &reply, const Variant &result, const TypeDesc &t,
                      const QString &client)
    {
        const VARIANT &r = result;
        const VARTYPE vt = t.variantType();
        if (vt & VT_ARRAY) {
            QDBusArgument arg;
            writeArray(arg, (r.vt & VT_ARRAY) ? r.parray : nullptr, VARTYPE(vt & VT_TYPEMASK));
            reply << QVariant::fromValue(arg);
            return;
        }
        switch (vt) {
        case VT_I2: reply << qint16(result.toInt32().value_or(0)); return;
        case VT_UI2: reply << quint16(result.toInt32().value_or(0)); return;
        case VT_I4: reply << qint32(result.toInt32().value_or(0)); return;
        case VT_R8: reply << result.toDouble().value_or(0); return;
        case VT_BOOL: reply << result.toBool().value_or(false); return;
        case VT_BSTR: reply << fromU16(result.toString().value_or(std::u16string())); return;
        case VT_DISPATCH:
        case VT_UNKNOWN: {
            IDispatch *object =
                (r.vt == VT_DISPATCH || r.vt == VT_UNKNOWN) ? static_cast<IDispatch *>(r.pdispVal)
                                                             : nullptr;
            const InterfaceInfo *itf = t.interfaceInfo();
            ComPtr<IDispatch> typed;
            if (object && itf)
                r.punkVal->QueryInterface(itf->iid, reinterpret_cast<void **>(typed.put()));
            reply << QVariant::fromValue(QDBusObjectPath(
                typed ? hand(typed.get(), *itf, client) : QStringLiteral("/")));
            return;
        }
        default: {
            reply << QVariant::fromValue(QDBusVariant(QVariant(QString())));
            return;
        }
        }
    }

    QDBusMessage call(const QDBusMessage &message, Exported &e)
    {
        const MemberInfo *m = memberFor(*e.itf, message.interface(), message.member());
        if (!m)
            return message.createErrorReply(QDBusError::UnknownMethod, "No such method.");
        if (message.signature() != inSignature(*m))
            throw BadInput{kInvalidArgs, QStringLiteral("%1 takes (%2).")
                                             .arg(message.member(), inSignature(*m))};
        const std::u16string source;
        std::vector<Variant> args;
        try {
            const QList<QVariant> in = message.arguments();
            for (qsizetype i = 0; i < in.size(); ++i)
                args.push_back(toVariant(in[i], m->params[std::size_t(i)].type));
        } catch (const ComError &error) {
            return errorReply(message, error.hr(),
                              QString::fromUtf8(error.what()).toStdU16String(), source);
        }
        Variant result;
        ComPtr<IDispatch> keep = e.object; // the call may release the client's last reference
        const HRESULT hr = orlix::com::invoke(keep.get(), m->id, WORD(m->kind), std::span<Variant>(args),
                                  m->result.vt != VT_EMPTY ? &result : nullptr);
        if (FAILED(hr))
            return failure(message, hr, source);
        QDBusMessage reply = message.createReply();
        if (m->result.vt != VT_EMPTY)
            appendResult(reply, result, m->result, message.service());
        return reply;
    }

    // ---- the name

    void releaseName()
    {
        if (nameOwned)
            connection.interface()->unregisterService(serviceName);
        nameOwned = false;
    }
};

BusClassServer::BusClassServer(QString serviceName, IClassFactory *factory,
                               const InterfaceInfo &itf, bool singleUse, QObject *parent)
    : QObject(parent),
      d(std::make_unique<Impl>(this, std::move(serviceName), factory, itf, singleUse))
{
}

BusClassServer::~BusClassServer()
{
    stop();
}

QString BusClassServer::processToken()
{
    static const QString token =
        QStringLiteral("p%1_%2")
            .arg(::getpid())
            .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    return token;
}

bool BusClassServer::start(QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        stop();
        return false;
    };
    static std::atomic<int> serial{0};
    d->connectionName = QStringLiteral("orlix-com-%1").arg(++serial);
    d->connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, d->connectionName);
    if (!d->connection.isConnected())
        return fail(QStringLiteral("The session bus cannot be reached: %1")
                        .arg(d->connection.lastError().message()));
    d->connected = true;
    qDBusRegisterMetaType<QList<qint16>>();
    qDBusRegisterMetaType<QList<qint32>>();
    qDBusRegisterMetaType<QList<uint>>();
    qDBusRegisterMetaType<QList<double>>();
    if (!d->connection.registerVirtualObject(kRoot, d.get(), QDBusConnection::SubPath))
        return fail(QStringLiteral("The objects cannot be exported."));
    d->watcher = std::make_unique<QDBusServiceWatcher>(
        QString(), d->connection, QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(d->watcher.get(), &QDBusServiceWatcher::serviceUnregistered, this,
                     [this](const QString &name) { d->clientGone(name); });
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> claimed =
        d->connection.interface()->registerService(d->serviceName,
                                                   QDBusConnectionInterface::DontQueueService,
                                                   QDBusConnectionInterface::DontAllowReplacement);
    if (!claimed.isValid() || claimed.value() != QDBusConnectionInterface::ServiceRegistered)
        return fail(QStringLiteral("The name %1 is taken.").arg(d->serviceName));
    d->nameOwned = true;
    return true;
}

void BusClassServer::stop()
{
    if (!d->connected)
        return;
    d->releaseName();
    d->connection.unregisterObject(kRoot, QDBusConnection::UnregisterTree);
    d->waiting.clear();
    d->userCheck.reset();
    std::map<quint64, Impl::Exported> objects;
    objects.swap(d->objects);
    d->numberOf.clear();
    d->totalRefs = 0;
    objects.clear();
    d->watcher.reset();
    QDBusConnection::disconnectFromBus(d->connectionName);
    d->connected = false;
}

void BusClassServer::setHeld(bool held)
{
    d->held = held;
    if (!held)
        QTimer::singleShot(0, this, [this] { d->drain(); });
}

int BusClassServer::referenceCount() const
{
    return d->totalRefs;
}

bool BusClassServer::ownsName() const
{
    return d->nameOwned;
}

// ---------------------------------------------------------------- activation files

QString activationFolder(bool perUser)
{
    QString base;
    if (perUser) {
        base = qEnvironmentVariable("XDG_DATA_HOME");
        if (base.isEmpty())
            base = QDir::homePath() + QStringLiteral("/.local/share");
    } else {
        base = qEnvironmentVariable("XDG_DATA_DIRS").section(QLatin1Char(':'), 0, 0);
        if (base.isEmpty())
            base = QStringLiteral("/usr/local/share");
    }
    return base + QStringLiteral("/dbus-1/services");
}

QString activationFileText(const QString &serviceName, const QString &program)
{
    QString quoted = program;
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    return QStringLiteral("[D-BUS Service]\nName=%1\nExec=\"%2\" -Embedding\n")
        .arg(serviceName, quoted);
}

bool writeActivationFile(const QString &folder, const QString &serviceName,
                         const QString &program, QString *error)
{
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("The folder %1 cannot be made.").arg(folder);
        return false;
    }
    const QString fileName = QDir(folder).filePath(serviceName + QStringLiteral(".service"));
    const QByteArray text = activationFileText(serviceName, program).toUtf8();
    const int err = orlix::writeWholeFile(QFile::encodeName(fileName).toStdString(),
                                          text.constData(), std::size_t(text.size()));
    if (err == 0)
        return true;
    if (error)
        *error =
            QStringLiteral("%1: %2.").arg(fileName, QString::fromLocal8Bit(std::strerror(err)));
    return false;
}

bool refreshActivationFile(const QString &serviceName, const QString &program, QString *error)
{
    const QString expected = activationFileText(serviceName, program);
    const QString fileName = serviceName + QStringLiteral(".service");
    const auto holdsExpected = [&](const QString &folder) {
        QFile file(QDir(folder).filePath(fileName));
        // Larger files are not ours to compare.
        return file.open(QIODevice::ReadOnly) && file.size() < 65536 &&
               QString::fromUtf8(file.readAll()) == expected;
    };
    const QString userFolder = activationFolder(true);
    if (holdsExpected(userFolder))
        return true;
    // The bus reads the user's folder first: a file of the user's that names
    // another program is replaced even where a shared folder holds the right one.
    if (!QFile::exists(QDir(userFolder).filePath(fileName))) {
        const QStringList shared = qEnvironmentVariable("XDG_DATA_DIRS").split(
            QLatin1Char(':'), Qt::SkipEmptyParts);
        for (const QString &base : shared)
            if (holdsExpected(base + QStringLiteral("/dbus-1/services")))
                return true;
    }
    if (!writeActivationFile(userFolder, serviceName, program, error))
        return false;
    // The bus notices new files itself in most set-ups; asking it to read its
    // folders again also covers a folder made after it started.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.send(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig")));
    return true;
}

bool removeActivationFile(const QString &folder, const QString &serviceName, QString *error)
{
    QFile file(QDir(folder).filePath(serviceName + QStringLiteral(".service")));
    if (!file.exists() || file.remove())
        return true;
    if (error)
        *error = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
    return false;
}

} // namespace orlix::combus
