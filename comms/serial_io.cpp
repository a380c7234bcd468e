/*
 * Carries bus messages between this program and a peer over a byte connection, and brings the
 * peer's messages back onto the local bus. Going out, a handler registered for the forwarded
 * entries encodes the message as a numbered frame, and a request then pumps the application until
 * its answers arrive. Coming in, bytes gather in receiveBuffer, where ReceiveFrames cuts out whole
 * frames and Dispatch checks them against the accepted list before local delivery. Waiting runs
 * other code, so the connection may close or be destroyed in the middle of a call; a weak pointer
 * to life reveals this, and members must not be touched once it has expired.
 */
#include "comms/serial_io.h"

#include "comms/agent.h"
#include "comms/frame.h"
#include "core/application.h"
#include "core/assertion.h"
#include "core/text_payload.h"
#include "platform/msgbox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kSource = "SERIALIO";

std::uint32_t Now() {
    Application* app = GetApplication();
    return app ? app->TickCount() : 0;
}

void ShowBox(const char* caption, const std::string& text) {
    if (Application* app = GetApplication()) app->ShowMessage(text.c_str(), caption, MB_ICONINFORMATION);
}

} // namespace

// A null or empty connection name falls back to the default. SetName also enters the response
// message in both lists, so a new connection can exchange answers before any other message is
// listed.
SerialIO::SerialIO(std::int16_t framedMode_, const char* connectionName_, std::int32_t connectionValue_,
                   const char* componentName)
    : Component(componentName, "Unnamed SerialIO"), framedMode(framedMode_), connectionValue(connectionValue_) {
    RegisterCommTypes();
    SetName(connectionName_ && *connectionName_ ? connectionName_ : "Unnamed Serial Connection");
}

SerialIO::~SerialIO() {
    *life = false;
    // Off the bus first, so that no handler can reach the connection while its agents go. Agents
    // still queued belong to the connection and are deleted with it.
    DetachFromBus();
    for (auto* queue : {&normalAgents, &urgentAgents}) {
        for (Agent* a : *queue) delete a;
        queue->clear();
    }
}

void SerialIO::Attach() {
    RegisterHandler(STRING_OUT, OnStringOut);
    RegisterHandler(AGENT, OnAgent);
    RegisterHandler(URGENT_AGENT, OnAgent);
    RegisterHandler(CLOSE_CONNECTION, OnCloseConnection);
    RegisterHandler(SET_COMM_PROTOCOL, OnSetProtocol);
    RegisterNamedHandler("CommCancel", OnCommCancel);
    // Entries listed before there was a bus could not get their handlers then; they get them here.
    // Later entries are registered by AddForwardedMessage itself.
    for (const MessageType& t : forwarded) RegisterHandler(t.event.Number(), ForwardToPeer);
    // A connection that opened before it was attached had no bus to announce it on, so the
    // announcement MarkOpen skipped is made now.
    if (connected) {
        Container<ConnectionInfo> info(Info());
        Post(CONNECTION_OPENED, &info);
    }
}

void SerialIO::BeginWait() {
    if (Application* app = GetApplication()) app->BeginWait();
}

void SerialIO::EndWait() {
    if (Application* app = GetApplication()) app->EndWait();
}

// May be called again to rename the connection: the response entries are added only if they are
// not listed yet.
void SerialIO::SetName(const std::string& name) {
    connectionName = name;
    RegisterCommTypes();
    const std::uint16_t responseType = TypeInfo<MessageResponse>().TypeId();
    AddForwardedMessage(MessageType(MESSAGE_RESPONSE, responseType));
    AddAcceptedMessage(MessageType(MESSAGE_RESPONSE, responseType));
}

void SerialIO::MarkOpen() {
    connected = 1;
    opened = 1;
    if (bus) {
        Container<ConnectionInfo> info(Info());
        Post(CONNECTION_OPENED, &info);
    }
}

// An entry is the pair of event number and payload type. The same event with another payload type
// needs an entry of its own, or SendBusMessage drops it.
void SerialIO::ForwardMessage(BusMessage event, const TypeInfoBase& type) {
    AddForwardedMessage(MessageType(event.Number(), type.TypeId()));
}
void SerialIO::ForwardMessage(std::string_view name, const TypeInfoBase& type) {
    ForwardMessage(BusMessage(RegisterMessage(name)), type);
}
void SerialIO::AcceptMessage(BusMessage event, const TypeInfoBase& type) {
    AddAcceptedMessage(MessageType(event.Number(), type.TypeId()));
}
void SerialIO::AcceptMessage(std::string_view name, const TypeInfoBase& type) {
    AcceptMessage(BusMessage(RegisterMessage(name)), type);
}
// A message without data is listed under the short type. Its sender must still pass a short
// payload, because SendBusMessage sends nothing for a null one.
void SerialIO::ForwardMessageNoPayload(BusMessage event) { ForwardMessage(event, TypeInfo<short>()); }
void SerialIO::ForwardMessageNoPayload(std::string_view name) { ForwardMessage(name, TypeInfo<short>()); }
void SerialIO::AcceptMessageNoPayload(BusMessage event) { AcceptMessage(event, TypeInfo<short>()); }
void SerialIO::AcceptMessageNoPayload(std::string_view name) { AcceptMessage(name, TypeInfo<short>()); }

void SerialIO::AddForwardedMessage(const MessageType& entry) {
    if (IsForwarded(entry)) return;
    forwarded.push_back(entry);
    if (bus) RegisterHandler(entry.event.Number(), ForwardToPeer);
}

void SerialIO::AddAcceptedMessage(const MessageType& entry) {
    if (!IsAccepted(entry)) accepted.push_back(entry);
}

bool SerialIO::IsForwarded(const MessageType& t) const {
    return std::find(forwarded.begin(), forwarded.end(), t) != forwarded.end();
}

bool SerialIO::IsAccepted(const MessageType& t) const {
    return std::find(accepted.begin(), accepted.end(), t) != accepted.end();
}

// Runs on the local bus for a forwarded event. What comes back is the peer's answer, so a local
// sender of a request gets it as if the handler had been local.
ContainerBase* SerialIO::ForwardToPeer(Component* receiver, BusMessage event, ContainerBase* payload) {
    SerialIO* self;
    if (!BusReceiver(receiver, self, kSource, __LINE__)) return nullptr;
    return self->SendBusMessage(event, payload);
}

std::int16_t SerialIO::SendString(const char* text, std::int16_t flag) {
    if (!text) return 0;
    return SendBytes(text, static_cast<std::int32_t>(std::strlen(text)), flag);
}

// Returns the answer to a request, owned by the caller, or null when nothing was sent, no answer
// is awaited, or the answers were empty. Responses pass without the list check.
ContainerBase* SerialIO::SendBusMessage(BusMessage event, ContainerBase* payload) {
    if (!payload) return nullptr;
    const MessageType entry(event, payload->TypeId());
    if (event.Number() != MESSAGE_RESPONSE && !IsForwarded(entry)) return nullptr;
    const std::uint32_t sequence = TakeFrameSequence();
    std::string frame;
    if (EncodeFrame(event, payload, sequence, frame) != FrameStatus::kOk) return nullptr;
    const int kind = event.Kind();
    // Only the two requesting kinds wait, and only while responsesAwaited is above 1. Otherwise
    // the call returns as soon as the bytes are handed over.
    const bool waits = (kind == KIND_SEND || kind == KIND_POST_AND_WAIT) && responsesAwaited > 1;
    // Listed before the bytes leave, so that no answer can come before its request is known.
    if (waits) {
        AwaitedSequences().push_back(sequence);
        AwaitAnswers(sequence);
    }
    std::weak_ptr<bool> alive = life;
    // Takes the request off the lists on every way out, including a failed send or an exception.
    // The awaited and response lists do not live in the connection, so they are tidied even when
    // it is gone; ForgetAnswers needs the object and is skipped then.
    struct Unlist {
        bool on;
        std::uint32_t sequence;
        SerialIO* self;
        std::weak_ptr<bool> alive;
        ~Unlist() {
            if (!on) return;
            auto& awaited = AwaitedSequences();
            auto at = std::find(awaited.begin(), awaited.end(), sequence);
            if (at != awaited.end()) awaited.erase(at);
            // Answers of players beyond those counted are of no use to anyone now.
            auto& responses = ResponseList();
            responses.erase(std::remove_if(responses.begin(), responses.end(),
                                           [&](const MessageResponse& r) { return r.Sequence() == sequence; }),
                            responses.end());
            if (!alive.expired()) self->ForgetAnswers(sequence);
        }
    } unlist{waits, sequence, this, alive};
    if (!SendBytes(frame.data(), static_cast<std::int32_t>(frame.size()), 0)) return nullptr;
    if (!waits) return nullptr;

    // A request waits for one answer from every other player. It gives up when the program
    // stops, and also when the connection closes or goes away: no answer can come then.
    ContainerBase* result = nullptr;
    int taken = 0;
    // Takes one answer to this request off the shared list and counts it, even when it is empty.
    // The last payload wins: of the answers A, empty, B, A is deleted and B is returned.
    auto takeOne = [&] {
        auto& responses = ResponseList();
        for (auto it = responses.begin(); it != responses.end(); ++it) {
            if (it->Sequence() != sequence) continue;
            ++taken;
            if (ContainerBase* p = it->TakePayload()) {
                delete result;
                result = p;
            }
            responses.erase(it);
            return true;
        }
        return false;
    };
    Application* app = GetApplication();
    while (app && !AllAnswered(sequence, taken)) {
        if (takeOne()) continue;
        if (!app->PumpMessage()) break;
        if (kind == KIND_POST_AND_WAIT) app->ProcessOneTask();
        // Tested right after the pumping and before the loop condition, which uses the object
        // again. The order inside matters too: connected may be read only while the object is
        // alive.
        if (alive.expired() || !connected) break;
    }
    return result;
}

// Pumps the application until found gives a nonzero value, which is returned; 0 means time ran
// out, the wait was cancelled or the connection closed. The condition is tested first, so a wait
// already met returns without pumping.
template <class Found>
std::int16_t SerialIO::Wait(const char* haltText, Found found) {
    BeginWait();
    std::weak_ptr<bool> alive = life;
    const std::uint32_t start = Now();
    const bool wasConnected = connected != 0;
    for (;;) {
        if (std::int16_t r = found()) {
            EndWait();
            return r;
        }
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 0x20, which is 32 ticks.
        if (cancelRequested || Now() - start > static_cast<std::uint32_t>(kWaitLimit)) break;
        if (!ProcessPending()) {
            if (!alive.expired()) EndWait();
            throw CommError(haltText, CommError::kHalt);
        }
        if (alive.expired()) {
            // The member EndWait may not be called on a destroyed object, so the application is
            // told directly. The exception carries the callers past their own use of the object,
            // and ReceiveFrames leaves quietly.
            if (Application* app = GetApplication()) app->EndWait();
            throw CommError("", CommError::kNotAccepted);
        }
        // Bytes stop coming once the connection has closed; waiting on would only stall.
        if (wasConnected && !connected) break;
    }
    cancelRequested = 0;
    EndWait();
    return 0;
}

// Returns the 1-based place of the text found, which stays in the buffer. Order in the list
// decides, not order of arrival: with "OK" and "BUSY" listed and "BUSY OK" received, the answer is
// 1. Only the first 10 texts count, each cut to 80 characters.
std::int16_t SerialIO::WaitForStrings(int, const std::vector<std::string>& texts) {
    std::vector<std::string> copies;
    for (std::size_t i = 0; i < texts.size() && i < 10; ++i) copies.push_back(texts[i].substr(0, 80));
    return Wait("Application Halt", [&]() -> std::int16_t {
        for (std::size_t i = 0; i < copies.size(); ++i)
            if (receiveBuffer.Find(copies[i]) >= 0) return static_cast<std::int16_t>(i + 1);
        return 0;
    });
}

// As WaitForStrings, but for single bytes, of which the first 12 are looked for.
std::int16_t SerialIO::WaitForBytes(int, const std::vector<char>& bytes) {
    std::vector<char> copies(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(bytes.size(), 12)));
    return Wait("Application halt", [&]() -> std::int16_t {
        for (std::size_t i = 0; i < copies.size(); ++i)
            if (receiveBuffer.FindByte(copies[i]) >= 0) return static_cast<std::int16_t>(i + 1);
        return 0;
    });
}

// Consumes nothing: the bytes stay in the buffer for the caller to copy and drop.
std::int16_t SerialIO::WaitForLength(int, std::int32_t n) {
    return Wait("Application Halt", [&]() -> std::int16_t { return receiveBuffer.Length() >= n ? 1 : 0; });
}

// Keeps the newest bytes when the buffer overflows. With room for 100, 90 held and 30 arriving,
// the oldest 20 are dropped; a piece of 130 loses its own first 30 and replaces everything held.
void SerialIO::AppendReceived(const char* bytes, std::int32_t n) {
    if (n <= 0) return;
    const std::int32_t max = receiveBuffer.MaxLength();
    if (n > max) {
        bytes += n - max;
        n = max;
    }
    if (receiveBuffer.Length() + n > max) DropFront(receiveBuffer.Length() + n - max);
    receiveBuffer.Write(bytes, n);
}

// Removes the oldest n bytes by writing the rest back into a cleared buffer: of 10 bytes with n at
// 4, the 6 from offset 4 remain. Zero or a negative n changes nothing.
void SerialIO::DropFront(std::int32_t n) {
    const std::int32_t length = receiveBuffer.Length();
    if (n <= 0) return;
    if (n >= length) {
        receiveBuffer.Clear();
        return;
    }
    std::string rest(static_cast<std::size_t>(length - n) + 1, '\0');
    receiveBuffer.CopyOut(rest.data(), n, length - n);
    rest.pop_back();
    receiveBuffer.Clear();
    receiveBuffer.Write(rest.data(), static_cast<std::int32_t>(rest.size()));
}

// Without framing, text is posted as it is. With framing, text is not looked at: the bytes must
// already be in receiveBuffer, and frames are handled until no whole one is left.
void SerialIO::ReceiveFrames(const char* text) {
    if (!framedMode) {
        if (textIn && bus) {
            Container<char*> piece(text ? text : "");
            Post(STRING_IN, &piece);
        }
        return;
    }
    std::weak_ptr<bool> alive = life;
    for (;;) {
        // Waiting for the rest of a frame pumps messages, which can bring a nested call here. It
        // must leave the buffer to the reader already at work, whose offsets count from the
        // frame's start.
        if (readerBusy) return;
        const std::int32_t marker = receiveBuffer.FindByte(static_cast<char>(kFrameStart));
        if (marker < 0) {
            // Nothing here can begin a frame.
            receiveBuffer.Clear();
            return;
        }
        bool goOn;
        try {
            goOn = HandleOneFrame();
        } catch (const CommError& error) {
            if (alive.expired()) return;
            // An exception out of a wait leaves the flag set, and with it set no further frame
            // would be read. A message that was merely not accepted is passed over without a box,
            // and reading goes on.
            readerBusy = 0;
            if (error.Code() != CommError::kNotAccepted) ShowBox("Communications Error", error.Text());
            goOn = true;
        }
        if (alive.expired() || !goOn) return;
    }
}

// Expects a start marker in the buffer. True means the caller should look for another frame, false
// that it should stop for now.
bool SerialIO::HandleOneFrame() {
    std::weak_ptr<bool> alive = life;
    readerBusy = 1;
    // Brings the marker to offset 0, where the header and the whole frame are copied from below.
    DropFront(receiveBuffer.FindByte(static_cast<char>(kFrameStart)));
    if (!WaitForLength(0, kFrameHeaderLength)) {
        readerBusy = 0;
        return false; // kept for the next piece
    }
    char header[kFrameHeaderLength + 1];
    receiveBuffer.CopyOut(header, 0, kFrameHeaderLength);
    // The length is stored low byte first and covers the whole frame, header and end byte
    // included: 0x2C, 0x01 gives 300. The casts keep bytes above 127 from turning negative.
    const std::int32_t length = static_cast<unsigned char>(header[1]) | (static_cast<unsigned char>(header[2]) << 8);
    if (length < kMinFrameLength || length > kMaxFrameLength) {
        // Not a frame's start after all: step over the marker and look for the next.
        DropFront(1);
        readerBusy = 0;
        return true;
    }
    // The frame stays whole in the buffer until all of it is there, so that a frame whose rest
    // is late is neither parsed short nor split from its header.
    if (!WaitForLength(0, length)) {
        if (alive.expired()) return false;
        readerBusy = 0;
        if (!connected) {
            // The peer is gone in the middle of a frame: its rest will never come.
            receiveBuffer.Clear();
        }
        // While the connection is open the partial frame stays buffered, and the next call starts
        // again from the same marker.
        return false;
    }
    std::string frame(static_cast<std::size_t>(length) + 1, '\0');
    receiveBuffer.CopyOut(frame.data(), 0, length);
    frame.pop_back();
    if (static_cast<unsigned char>(frame.back()) != kFrameEnd) {
        // The length led nowhere: the marker was a stray byte. Frames inside the bytes it
        // claimed are found by scanning on from the next marker.
        DropFront(1);
        readerBusy = 0;
        return true;
    }
    // The frame leaves the buffer and the reader is released before the dispatch. A handler may
    // send a request of its own and wait, and its answer can be read only by a nested
    // ReceiveFrames that starts at the next frame.
    DropFront(length);
    readerBusy = 0;
    Dispatch(frame);
    return true;
}

// A null result is sent as well, since the peer's wait ends only on an answer. The result is
// handed over here: Dispatch does not delete it afterwards.
void SerialIO::Reply(std::uint32_t sequence, ContainerBase* result) {
    Container<MessageResponse> response(MessageResponse(sequence, result));
    delete SendBusMessage(MESSAGE_RESPONSE, &response);
}

void SerialIO::DamagedFrame() {
    std::fprintf(stderr, "[comms] %s: a damaged frame arrived; the connection is closed\n", connectionName.c_str());
    receiveBuffer.Clear();
    Close();
}

void SerialIO::Dispatch(const std::string& frame) {
    FrameCut();
    DecodedFrame head;
    // Only the head is decoded at first; the payload is built once the message is known to be
    // accepted.
    FrameStatus status = DecodeFrame(frame, head, false);
    const bool request = head.kind == KIND_SEND || head.kind == KIND_POST_AND_WAIT;
    if (status == FrameStatus::kDamaged) return;
    // A readable sequence with a kind outside 0 to 3 ends the connection, whereas a frame reported
    // as damaged above is just dropped.
    if (head.haveSequence && (head.kind < 0 || head.kind > 3)) {
        DamagedFrame();
        return;
    }
    if (status == FrameStatus::kOk && head.event.Number() == MESSAGE_RESPONSE) {
        DecodedFrame whole;
        if (DecodeFrame(frame, whole) != FrameStatus::kOk) return;
        auto* r = PayloadValue<MessageResponse>(whole.payload.get());
        // Only answers to a request still waiting in SendBusMessage are kept, and only if
        // CountAnswer takes them. A late one is discarded, as nobody would remove it from the
        // list.
        const auto& awaited = AwaitedSequences();
        if (r && std::find(awaited.begin(), awaited.end(), r->Sequence()) != awaited.end() &&
            CountAnswer(r->Sequence()))
            ResponseList().push_back(std::move(*r));
        return;
    }
    const MessageType entry(head.event, head.type ? head.type->TypeId() : 0);
    if (status != FrameStatus::kOk || !IsAccepted(entry)) {
        // Whatever stops a request here, its sender is waiting: release it with an empty answer.
        if (request) Reply(head.sequence, nullptr);
        throw CommError("", CommError::kNotAccepted);
    }
    if (DecodeFramePayload(frame, head) != FrameStatus::kOk) {
        if (request) Reply(head.sequence, nullptr);
        return;
    }
    // The payload stays owned by head and is freed when this call ends; only the handlers' result
    // has to be released or passed on.
    ContainerBase* payload = head.payload.get();
    if (!Vouch(payload)) {
        if (request) Reply(head.sequence, nullptr);
        return;
    }
    const BusMessage event(head.event.Number());

    // The message must not travel straight back to the peer it came from.
    int forwarders = 0;
    if (bus) {
        // Removed until none is left and counted, so that exactly as many are put back after the
        // delivery.
        while (IsHandlerRegistered(event, ForwardToPeer)) {
            UnregisterHandler(event, ForwardToPeer);
            ++forwarders;
        }
    }
    std::weak_ptr<bool> alive = life;
    ContainerBase* result = nullptr;
    switch (head.kind) {
    case 0:
    case KIND_POST: Post(event, payload); break;
    case KIND_SEND: result = Send(event, payload); break;
    case KIND_POST_AND_WAIT: result = PostAndWait(event, payload); break;
    }
    // A handler may have destroyed the connection. Then there is nothing to restore or to reply
    // through, and only the result is left to free.
    if (alive.expired()) {
        delete result;
        return;
    }
    for (int i = 0; i < forwarders && bus; ++i) RegisterHandler(event, ForwardToPeer);
    if (request) Reply(head.sequence, result);
    else delete result;
}

ContainerBase* SerialIO::OnStringOut(Component* c, BusMessage, ContainerBase* p) {
    SerialIO* self;
    std::string text;
    if (!BusReceiver(c, self, kSource, __LINE__)) return nullptr;
    if (!ExtractText(p, text)) {
        Assert(0, kBadBusData, kSource, __LINE__);
        return nullptr;
    }
    // Text sent while closed tries to open the connection first. If that fails the user is told,
    // but the sending and the echo still go ahead.
    if (!self->connected && !self->Open())
        ShowBox("Communications", "You have not connected properly.\nCommunications may not work as expected.");
    self->SendString(text.c_str(), 0);
    if (!self->noEcho) {
        Container<char*> echo(text.c_str());
        self->Post(STRING_ECHO, &echo);
    }
    return nullptr;
}

// Serves both the normal and the urgent event; HandleAgent is given the event and can tell them
// apart.
ContainerBase* SerialIO::OnAgent(Component* c, BusMessage e, ContainerBase* p) {
    SerialIO* self;
    Agent** agent;
    if (!BusArgs(c, p, self, agent, kSource, __LINE__)) return nullptr;
    HandleAgent(*self, *agent, e);
    return nullptr;
}

ContainerBase* SerialIO::OnCloseConnection(Component* c, BusMessage, ContainerBase*) {
    SerialIO* self;
    if (BusReceiver(c, self, kSource, __LINE__)) self->Close();
    return nullptr;
}

ContainerBase* SerialIO::OnSetProtocol(Component* c, BusMessage, ContainerBase*) {
    SerialIO* self;
    if (BusReceiver(c, self, kSource, __LINE__)) self->SetProtocol();
    return nullptr;
}

ContainerBase* SerialIO::OnCommCancel(Component* c, BusMessage, ContainerBase*) {
    SerialIO* self;
    // Only raises the flag. A running Wait sees it on its next turn, lowers it and returns 0.
    if (BusReceiver(c, self, kSource, __LINE__)) self->cancelRequested = 1;
    return nullptr;
}
