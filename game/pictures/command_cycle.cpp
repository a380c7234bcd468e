// The picture's command cycle. Invariants: `animating` is non-empty only while a command is at
// the head of the queue; a command leaves the queue before its reply goes out, so that a picture
// deleted by the reply's handler does not answer it a second time; only the shown view's picture
// answers.
#include "core/battle_progress.h"
#include "core/bus.h"
#include "game/pictures/hex_directions.h"
#include "game/pictures/picture_log.h"
#include "game/pictures/vh_physical_object.h"
#include "landscape/physical/physical_layer.h"

namespace {

bool Is(const LogicalCommandInfo& c, const char* name) {
    return (c.command.Number() & 0x0FFFFFFFu) == RegisterMessage(name);
}

std::uint32_t EventNumber(const LogicalCommandInfo& c) { return c.command.Number() & 0x0FFFFFFFu; }

// Ticks every sprite of the list and drops those that have played out.
void TickAll(List<Sprite*>& list, std::int32_t now, List<Box>* dirty) {
    ListIterator<Sprite*> walk(&list);
    Sprite* s = nullptr;
    while (walk.Next(s)) {
        if (s->Tick(now, dirty) == 0) walk.RemoveLast();
    }
}

} // namespace

bool VhPhysicalObject::IsShownView() const {
    const std::int16_t mode = GetActiveViewMode();
    if (mode == 4) return viewIndex == 1;
    return viewIndex == 0;
}

std::uint32_t VhPhysicalObject::DirectionTo(std::int16_t from, std::int16_t to) {
    const auto d = static_cast<DIRECTION>(HexDirection(from, to));
    return viewIndex == 1 ? RotateDirectionClockwise(d, 4) : d;
}

bool VhPhysicalObject::AnnounceMoving(bool moving) {
    std::shared_ptr<bool> living = pictureAlive;
    movingAnnounced = moving;
    Container<unsigned short> me(GetId());
    delete PostNamedAndWait(moving ? "PhysicalObjectMoving" : "PhysicalObjectNotMoving", &me);
    return *living;
}

void VhPhysicalObject::CommandQueued(const LogicalCommandInfo& command) {
    progress::Touch();
    // Only a unit's own command (not the picture's inner ones) moves it, as at its first frame;
    // a command the queue refused brings no frame and so no notice either.
    if (command.object == LogicalCommandInfo::kNoObject || movingAnnounced || commands.IsEmpty() || !IsShownView())
        return;
    AnnounceMoving(true);
}

std::int16_t VhPhysicalObject::Tick(std::int32_t now, List<Box>* dirty) {
    std::shared_ptr<bool> living = pictureAlive;
    if (flagAnimating && flag && flag->Tick(now, dirty) == 0) flagAnimating = 0;
    TickAll(looseSprites, now, dirty);

    Item<LogicalCommandInfo>* head = nullptr;
    // A tick that comes while this picture starts its head command (the start and the moving
    // notice wait on the bus, and a message loop nested in that wait runs the animation timer)
    // leaves the head alone: it would start the command a second time and could finish it and
    // take it out of the queue under the start. So the head stays queued through its start: only
    // this tick takes commands out of the queue, and the destructor, which `living` catches.
    if (!startingCommand && commands.PeekItem(head)) {
        const bool shown = IsShownView();
        if (animating.IsEmpty()) {
            struct Starting {
                bool& flag;
                const std::shared_ptr<bool>& living;
                ~Starting() {
                    if (*living) flag = false;
                }
            };
            startingCommand = true;
            const Starting starting{startingCommand, living};
            StartCommand(head->value);
            if (!*living) return 0;
            if (head->value.object != LogicalCommandInfo::kNoObject && shown && !AnnounceMoving(true)) return 0;
        }
        TickAll(animating, now, dirty);
        if (animating.IsEmpty()) {
            FinishCommand(head->value);
            if (!*living) return 0;
            LogicalCommandInfo done;
            commands.Dequeue(done);
            progress::Touch();
            if (shown && done.reply.Number() != 0) {
                PictureLogLine("answer " + PictureLogName(this) + " " + std::to_string(viewIndex));
                Post(done.reply, done.replyData);
                if (!*living) return 0;
            }
            if ((shown || movingAnnounced) && commands.IsEmpty() && !AnnounceMoving(false)) return 0;
        }
    }

    if (commands.IsEmpty() && flagAnimating == 0 && animating.IsEmpty() && looseSprites.IsEmpty()) {
        // The layer reads the id as a short, as it does for the activation.
        Container<short> me(static_cast<short>(GetId()));
        delete PostAndWait(PHYSICAL_OBJECT_DEACTIVATED, &me);
        return 0;
    }
    return 1;
}

void VhPhysicalObject::FinishCommand(LogicalCommandInfo& command) {
    if (Is(command, "CombatAnimate") || Is(command, "CombatDontAnimate") || Is(command, "CohesionHit") ||
        Is(command, "UnitEliminated")) {
        ViewLayer* ground = VhSprite::GetViewLayer(0);
        ViewLandscape* landscape = ground ? ground->GetLandscape(0) : nullptr;
        for (std::uint16_t i = 0; i < spriteCount; ++i) {
            if (!figureStates || figureStates[i] != 1) continue;
            VhSprite* body = GetFigureSprite(static_cast<std::int16_t>(i));
            figureStates[i] = 2;
            if (!body) continue;
            body->SetIgnoresPointer(1);
            // A landscape that keeps no ground sprites leaves the body with the picture, which
            // still deletes it; otherwise the landscape owns it from now on. A body still falling
            // plays on among the loose sprites either way.
            if (landscape && landscape->AddGroundSprite(body)) {
                body->SetOwner(nullptr);
                sprites[i] = nullptr;
            }
        }
        if (viewIndex == 0) {
            bool marked = false;
            for (std::uint16_t i = 0; i < spriteCount && !marked; ++i) {
                VhSprite* s = IsFigurePresent(static_cast<std::int16_t>(i)) ? GetFigureSprite(static_cast<std::int16_t>(i)) : nullptr;
                marked = s && s->AllSoundsEnabled();
            }
            for (std::uint16_t i = 0; i < spriteCount && !marked; ++i) {
                VhSprite* s = IsFigurePresent(static_cast<std::int16_t>(i)) ? GetFigureSprite(static_cast<std::int16_t>(i)) : nullptr;
                if (s) {
                    s->EnableAllSounds();
                    marked = true;
                }
            }
        }
        return;
    }
    const std::uint32_t n = EventNumber(command);
    if ((Is(command, "ChangeFacingNA") || n == LOGICAL_OBJECT_MOVED || n == CHANGE_UNIT_FACING) && HasNoFlag() && flagAnimating) {
        VhSprite* bearer = GetFigureSprite(0);
        QIF<Bitmap>* a = GetArt();
        if (!bearer || !a) return;
        flag = bearer;
        const auto section = static_cast<std::int16_t>(facing + flagSequenceBase - 1);
        List<FrameInfo> frames;
        if (const char* name = a->SectionName(section)) {
            for (std::int16_t f = 0; f < a->ImageCount(section); ++f) frames.AddTail(FrameInfo(name, f));
        }
        bearer->AddFramesEvent(GetHex(), Point4(Point3D(0, 0, 0), 0), frames, -1, 3, 0);
    }
}
