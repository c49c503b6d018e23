#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

/** The framework's signals.

    A signal is a member of the object that announces something; a receiver derives from
    XQVSignals::Trackable and connects one of its member functions. Emission calls every
    connected slot synchronously on the emitting thread, in connection order. The signal
    owns its connections, the receiver observes them, and whichever of the two dies first
    cuts them. Nothing is locked: connecting, emitting, disconnecting and destroying one
    signal and its receivers happen on one thread. */
namespace XQVSignals
{

class Trackable;

namespace Lib
{

/** One node of a signal's circular list of slots. */
template <typename Sig>
struct SignalLink;

template <typename R, typename... Args>
struct SignalLink<R (Args...)>
{
    using Function = std::function<R (Args...)>;

    SignalLink* next;
    SignalLink* prev;
    Function function;
    int refCount;

    // Used on the head link only: nesting depth of emissions in progress, and the links
    // unlinked meanwhile, freed when the outermost emission ends.
    int emitting = 0;
    SignalLink* deferred = nullptr;

    // Out of the ring but kept until the emission that was running ends.
    bool parked = false;

    SignalLink (Function f, int initialRefs)
        : next (this), prev (this), function (std::move (f)), refCount (initialRefs)
    {
    }

    void incref() noexcept { ++refCount; }

    void decref() noexcept { dropRefs (1); }

    void dropRefs (int n) noexcept
    {
        refCount -= n;
        if (refCount <= 0)
            delete this;
    }

    /** Inserts a new link just before this one (the head), so it is called last. */
    SignalLink* addBefore (Function f)
    {
        auto* link = new SignalLink (std::move (f), 1);
        link->prev = prev;
        link->next = this;
        prev->next = link;
        prev = link;
        return link;
    }

    /** Takes the link out of the ring; it keeps its own next and previous, so a walk
        standing on it can still move on. */
    void unlink() noexcept
    {
        function = nullptr;
        next->prev = prev;
        prev->next = next;
        decref();
    }

    /** Unlinks a link of the ring whose head this is. While an emission runs the link is
        only parked, its slot intact: the walk may be inside that very slot, stand on the
        link or reach it through a link unlinked before. */
    void unlinkFromRing (SignalLink* link) noexcept
    {
        if (emitting > 0)
        {
            link->parked = true;
            link->next->prev = link->prev;
            link->prev->next = link->next;
            link->deferred = deferred;
            deferred = link;
        }
        else
        {
            link->unlink();
        }
    }

    void releaseDeferred() noexcept
    {
        while (deferred != nullptr)
        {
            auto* link = deferred;
            deferred = link->deferred;
            link->function = nullptr;
            link->decref();
        }
    }
};

/** Polymorphic base of a connection, so that a receiver can hold connections to signals
    of any signature. */
class ConnectionBase
{
public:
    virtual ~ConnectionBase() = default;
    virtual void disconnect() = 0;
};

template <typename Sig>
class Connection;

template <typename R, typename... Args>
class Connection<R (Args...)> : public ConnectionBase
{
public:
    using Link = SignalLink<R (Args...)>;

    Connection (Link** signalHead, Link* ownLink) : head (signalHead), link (ownLink) {}
    ~Connection() override { disconnect(); }

    /** Cuts the connection; disconnecting twice does nothing. */
    void disconnect() override
    {
        if (head != nullptr && *head != nullptr)
        {
            auto* ring = *head;
            for (auto* l = ring->next; l != ring; l = l->next)
            {
                if (l == link)
                {
                    ring->unlinkFromRing (l);
                    break;
                }
            }
        }

        head = nullptr;
        link = nullptr;
    }

    bool isConnected() const noexcept { return head != nullptr; }

private:
    Link** head;
    Link* link;
};

template <typename Result>
struct CollectorDefault
{
    using CollectorResult = Result;
    bool operator() (const Result& r) { last = r; return true; }
    Result result() { return last; }
    Result last {};
};

template <>
struct CollectorDefault<void>
{
    using CollectorResult = void;
    void result() {}
};

/** The ring a signal owns. */
template <typename Sig, typename Collector>
class ProtoSignal;

template <typename Collector, typename R, typename... Args>
class ProtoSignal<R (Args...), Collector>
{
public:
    using Link = SignalLink<R (Args...)>;
    using Function = typename Link::Function;

protected:
    ProtoSignal() = default;

    ~ProtoSignal()
    {
        if (ring != nullptr)
        {
            while (ring->next != ring)
                ring->next->unlink();

            auto* head = ring;
            ring = nullptr;
            head->releaseDeferred();
            head->dropRefs (2);
        }
    }

    void ensureRing()
    {
        if (ring == nullptr)
            ring = new Link (Function(), 2);
    }

    /** Walks the ring from the head; links added during the walk are reached too. */
    template <typename Invoke>
    void walk (Invoke&& invoke)
    {
        if (ring == nullptr)
            return;

        auto* head = ring;
        ++head->emitting;
        head->incref();

        auto* link = head;
        do
        {
            if (! link->parked && link->function)
                invoke (link->function);
            link = link->next;
        } while (link != head);

        if (--head->emitting == 0)
            head->releaseDeferred();
        head->decref();
    }

    Link* ring = nullptr;
};

template <typename Collector, typename Sig>
struct CollectorInvocation;

template <typename Collector, typename R, typename... Args>
struct CollectorInvocation<Collector, R (Args...)>
{
};

} // namespace Lib

/** Base of every receiver: holds its connections and cuts them when it is destroyed. A
    copy of a receiver starts without connections. */
class Trackable
{
public:
    Trackable() = default;
    Trackable (const Trackable&) {}
    Trackable& operator= (const Trackable&) { return *this; }
    virtual ~Trackable() { disconnectAll(); }

    void addConnection (std::weak_ptr<Lib::ConnectionBase> connection) { connections.push_back (std::move (connection)); }

    /** Cuts every connection this receiver still has. */
    void disconnectAll()
    {
        // Swapped out first: a slot run by a disconnect must not see a half-walked list.
        auto held = std::move (connections);
        connections.clear();
        for (auto& weak : held)
            if (auto c = weak.lock())
                c->disconnect();
    }

private:
    std::vector<std::weak_ptr<Lib::ConnectionBase>> connections;
};

template <typename Sig, typename Collector = Lib::CollectorDefault<typename std::function<Sig>::result_type>>
struct Signal;

template <typename Collector, typename R, typename... Args>
struct Signal<R (Args...), Collector> : public Lib::ProtoSignal<R (Args...), Collector>,
                                        public Lib::CollectorInvocation<Collector, R (Args...)>
{
    using Proto = Lib::ProtoSignal<R (Args...), Collector>;
    using Function = typename Proto::Function;
    using ConnectionType = Lib::Connection<R (Args...)>;

    /** The callback, when given, runs first at every emission. */
    explicit Signal (Function callback = {})
    {
        if (callback)
        {
            Proto::ensureRing();
            this->ring->function = std::move (callback);
        }
    }

    /** A copy starts without connections: they belong to the original. */
    Signal (const Signal&) : Signal() {}
    Signal& operator= (const Signal&) { return *this; }

    virtual ~Signal()
    {
        // Connections first: each one still connected unlinks its own link.
        connections.clear();
    }

    /** Connects receiver->method; the receiver must derive from Trackable. */
    template <typename Receiver, typename Class, typename MR, typename... MArgs>
    std::weak_ptr<ConnectionType> connect (Receiver* receiver, MR (Class::*method) (MArgs...))
    {
        static_assert (std::is_base_of_v<Trackable, Receiver>, "XQVSignals: a receiver must derive from XQVSignals::Trackable");
        return connectFunction (receiver, [receiver, method] (Args... args) { return (receiver->*method) (args...); });
    }

    template <typename Receiver, typename Class, typename MR, typename... MArgs>
    std::weak_ptr<ConnectionType> connect (Receiver* receiver, MR (Class::*method) (MArgs...) const)
    {
        static_assert (std::is_base_of_v<Trackable, Receiver>, "XQVSignals: a receiver must derive from XQVSignals::Trackable");
        return connectFunction (receiver, [receiver, method] (Args... args) { return (receiver->*method) (args...); });
    }

    /** Connects any callable whose lifetime the receiver vouches for: the connection ends
        with the receiver. */
    template <typename Callable, typename = std::enable_if_t<! std::is_member_function_pointer_v<std::decay_t<Callable>>>>
    std::weak_ptr<ConnectionType> connect (Trackable* receiver, Callable&& callable)
    {
        return connectFunction (receiver, Function (std::forward<Callable> (callable)));
    }

    /** Emits: calls every slot with (a copy of) the arguments, in connection order. */
    void operator() (Args... args)
    {
        this->walk ([&] (Function& f) { f (args...); });
    }

    void emit (Args... args) { (*this) (args...); }

    /** Slots currently connected (the constructor callback not counted). */
    size_t getNumConnected() const noexcept
    {
        size_t n = 0;
        if (this->ring != nullptr)
            for (auto* l = this->ring->next; l != this->ring; l = l->next)
                ++n;
        return n;
    }

private:
    std::weak_ptr<ConnectionType> connectFunction (Trackable* receiver, Function f)
    {
        Proto::ensureRing();
        auto* link = this->ring->addBefore (std::move (f));
        auto connection = std::make_shared<ConnectionType> (&this->ring, link);
        if (receiver != nullptr)
            receiver->addConnection (connection);
        connections.push_back (connection);
        return connection;
    }

    std::vector<std::shared_ptr<Lib::ConnectionBase>> connections;
};

/** connect (signal, receiver, &Receiver::method) */
template <typename Sig, typename Collector, typename Receiver, typename Method>
auto connect (Signal<Sig, Collector>& signal, Receiver* receiver, Method method)
{
    return signal.connect (receiver, method);
}

} // namespace XQVSignals
