/*
 * Exercises the overlay that shows one form at a time above an editor, the column form it carries,
 * and the container that hands frame updates and layouts to its children. Small recording
 * components count calls, so the tests check who was reached and with what argument. Tests of
 * single components build them bare, without a window. Those about focus, keys, clicks and
 * lifetime go through WidgetEditor, which shows a form in its modal viewer and feeds it input.
 * Replaced forms are released by the message loop, so the lifetime checks must pump messages.
 */
#include "WidgetHarness.h"
#include "../core/MessagePump.h"

#include "framework/controls/XQVGenericForm.h"
#include "framework/controls/XQVMetaComponent.h"
#include "framework/controls/XQVModalViewer.h"

#include <gtest/gtest.h>

using namespace juce;
using corvane::test::WidgetEditor;

namespace
{
/** A form that records the keys it is offered and has one focusable button. */
struct KeyForm : XQVGenericForm
{
    // The button gives key tests a focus target below the form. Its 80 x 24 size also matters: a
    // later test clicks its centre at (40, 12).
    KeyForm()
    {
        field = std::make_shared<XQVTextButton> (0, 1);
        field->setWantsKeyboardFocus (true);
        field->setSize (80, 24);
        setFields ({ field });
    }

    // Records first and decides afterwards, so refused keys are listed too. Returning false for
    // everything but 'q' lets Escape go on to the form's parents.
    bool keyPressed (const KeyPress& k) override
    {
        keys.push_back (k.getKeyCode());
        return k.getKeyCode() == 'q';
    }

    std::shared_ptr<XQVTextButton> field;
    std::vector<int> keys;
};

struct Counter : XQVSignals::Trackable
{
    int n = 0;
};

struct Ticking : XQVComponent
{
    // Keeps each argument, so a test can tell a missing call from one made with the other flag.
    // The settable answer lets one child ask while its sibling does not.
    bool updateFrame (bool force) override
    {
        forced.push_back (force);
        return wants;
    }
    std::vector<bool> forced;
    bool wants = false;
};

struct Resizing : XQVComponent
{
    void resized() override { ++layouts; }
    int layouts = 0;
};

struct Pressable : XQVComponent
{
    void mouseDown (const MouseEvent&) override { ++downs; }
    int downs = 0;
};
}

TEST (XQVMetaComponent, FrameUpdatesReachEveryOwnedChild)
{
    XQVMetaComponent meta;
    auto a = std::make_shared<Ticking>(), b = std::make_shared<Ticking>();
    meta.addChild (a, true);
    meta.addChild (b, false);
    EXPECT_TRUE (a->isVisible());
    EXPECT_FALSE (b->isVisible());
    EXPECT_EQ (meta.getIndexOfChildComponent (b.get()), 1) << "added on top";
    // Only the first child asks. A loop that stopped at the first true answer would leave b
    // without an entry, and b is hidden as well, so a forced update must not depend on visibility.
    a->wants = true;

    // Not showing (no desktop): only a forced update goes down, and as false.
    EXPECT_FALSE (meta.updateFrame (false));
    EXPECT_TRUE (a->forced.empty());
    EXPECT_TRUE (meta.updateFrame (true));
    EXPECT_EQ (a->forced, std::vector<bool> { false });
    EXPECT_EQ (b->forced, std::vector<bool> { false }) << "visited after one asked";

    // Both start as the opposite of what is expected, so a call that left them untouched would
    // fail.
    bool self = true, children = false;
    meta.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
}

TEST (XQVMetaComponent, ResizedRunsEveryChildLayoutInPlace)
{
    XQVMetaComponent meta;
    auto a = std::make_shared<Resizing>(), b = std::make_shared<Resizing>();
    // Going from empty to 30 x 40 already runs one layout, which is why a ends at 2. b keeps its
    // empty size, so its single layout can only come from meta.resized().
    a->setBounds (1, 2, 30, 40);
    meta.addChild (a, true);
    meta.addChild (b, true);
    meta.resized();
    EXPECT_EQ (a->layouts, 2);
    EXPECT_EQ (b->layouts, 1);
    EXPECT_EQ (a->getBounds(), Rectangle<int> (1, 2, 30, 40));
}

TEST (XQVModalViewer, BackdropAlphaRoundsHalvesToEven)
{
    struct Row
    {
        float opacity;
        int alpha;
    };
    // 2.5 is the row that tells the rounding rules apart: half to even gives 2, half up would give
    // 3. 0.5 x 255 = 127.5 gives 128 either way. Values outside 0 to 1 are clamped.
    for (const auto r : { Row { 0.5f, 128 }, Row { 0.925f, 236 }, Row { 0.0f, 0 }, Row { -0.3f, 0 }, Row { 1.0f, 255 },
                          Row { 1.7f, 255 }, Row { 2.5f / 255.0f, 2 }, Row { 3.5f / 255.0f, 4 }, Row { 0.25f, 64 } })
        EXPECT_EQ ((int) XQVModalViewer::Painter::alphaByte (r.opacity), r.alpha) << r.opacity;
    // NaN fails every ordered comparison, so a simple clamp can let it through, and converting it
    // to an integer is undefined. It has to end as 0.
    EXPECT_EQ ((int) XQVModalViewer::Painter::alphaByte (std::nanf ("")), 0);
}

TEST (XQVModalViewer, BackdropReplacesThePixels)
{
    XQVModalViewer viewer;
    viewer.setBounds (0, 0, 20, 10);
    auto& painter = *viewer.getPainter();
    EXPECT_FLOAT_EQ (painter.backdropAlpha.load(), 0.5f);
    viewer.setBackdropAlpha (0.925f);

    // The surface draws straight into this buffer, 20 x 4 = 80 bytes a row, so the pixels can be
    // read without a copy and the vector must outlive the surface.
    std::vector<uint8_t> px (20 * 10 * 4);
    auto surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (20, 10, kBGRA_8888_SkColorType, kPremul_SkAlphaType), px.data(), 80);
    ASSERT_NE (surface, nullptr);
    surface->getCanvas()->clear (0xffff0000); // opaque red underneath
    painter.paint (surface->getCanvas());
    // The backdrop colour (0x3000002) at alpha 236, not blended with the red.
    const uint32_t c = viewer.findColour (accentDarkColourId);
    // Premultiplied storage scales each channel by the alpha: 128 becomes 128 x 236 / 255 = 118.5,
    // stored as 118 or 119. Hence the tolerance of 1 below.
    auto premul = [] (uint32_t channel) { return (int) std::lround (channel * 236 / 255.0); };
    // This proves the replacement: blending over opaque red would leave the alpha at 255. Bytes
    // are in B, G, R, A order.
    EXPECT_EQ (px[3], 236);
    EXPECT_NEAR (px[2], premul ((c >> 16) & 0xff), 1);
    EXPECT_NEAR (px[1], premul ((c >> 8) & 0xff), 1);
    EXPECT_NEAR (px[0], premul (c & 0xff), 1);
}

TEST (XQVModalViewer, DismissButtonAndEscapeOnlyForDismissableForms)
{
    WidgetEditor editor (320, 220);
    auto behind = std::make_shared<Pressable>();
    editor.add (behind, { 0, 0, 320, 220 });
    Counter dismissed;
    editor.modal->dismissSignal.connect (&dismissed, [&dismissed] { ++dismissed.n; });
    // One reference serves both forms below, so the viewer must show and hide this same button
    // instead of building another.
    const auto& dismiss = *editor.modal->getDismissButton();
    EXPECT_EQ (dismiss.getTooltipText(), "Dismiss");
    EXPECT_FALSE (dismiss.cyclesOnClick);

    // Not dismissable: Escape reaches the form, no Dismiss button.
    auto form = std::make_shared<KeyForm>();
    editor.showModal (form, {}, 0.925f);
    editor.frame();
    EXPECT_EQ (form->getBounds(), editor.getLocalBounds());
    EXPECT_FALSE (dismiss.isVisible());
    form->field->grabKeyboardFocus();
    ASSERT_TRUE (form->field->hasKeyboardFocus (false));
    EXPECT_FALSE (editor.key (KeyPress (KeyPress::escapeKey)));
    EXPECT_EQ (dismissed.n, 0);
    // One press gives two entries: the form is offered the key on its way up from the field, and
    // once more after refusing it. A form's key handler must tolerate that.
    EXPECT_EQ (form->keys, (std::vector<int> { KeyPress::escapeKey, KeyPress::escapeKey }));
    // Other keys go to the form as well, which may use them.
    EXPECT_TRUE (editor.key (KeyPress ('q')));

    // The backdrop takes every click: nothing under the overlay sees it.
    editor.clickAt ({ 20, 200 });
    // The pressable fills the editor, so a click let through would count. The point also misses
    // the form's field, which is centred at x 120 to 200.
    EXPECT_EQ (behind->downs, 0);

    // Dismissable: the button sits on top, Escape dismisses once, the form never sees it.
    XQVModalViewer::ModalSettings settings;
    settings.dismissable = true;
    settings.arguments[3] = "uuid";
    auto form2 = std::make_shared<KeyForm>();
    editor.showModal (form2, settings, 0.5f);
    editor.frame();
    EXPECT_TRUE (dismiss.isVisible());
    // The form fills the viewer at index 0. JUCE hit-tests higher indices first, so the button
    // must stay above it to get its clicks.
    EXPECT_EQ (editor.modal->getIndexOfChildComponent (&dismiss), 1);
    EXPECT_EQ (editor.modal->getSettings().arguments.at (3), var ("uuid"));
    ASSERT_TRUE (editor.modal->hasKeyboardFocus (false)) << "the editor gives the viewer the focus";
    EXPECT_TRUE (editor.key (KeyPress (KeyPress::escapeKey)));
    // The signal only reports the request. The form is still up afterwards, which is why a second
    // Escape can dismiss again.
    EXPECT_EQ (dismissed.n, 1);
    EXPECT_TRUE (form2->keys.empty());
    // From a field, the key rises through the form (which leaves it) to the viewer.
    form2->field->grabKeyboardFocus();
    EXPECT_TRUE (editor.key (KeyPress (KeyPress::escapeKey)));
    EXPECT_EQ (dismissed.n, 2);
    // One entry here, not two: the viewer uses the key itself and does not offer it back to the
    // form.
    EXPECT_EQ (form2->keys.size(), 1u);
    dismissed.n = 1;

    // The point is (302, 18), 14 pixels in from a button corner taken to be at (288, 4).
    editor.clickAt ({ 320 - 32 + 14, 4 + 14 });
    EXPECT_EQ (dismissed.n, 2);
}

TEST (XQVModalViewer, ReplacedFormLivesUntilTheAsyncUpdate)
{
    WidgetEditor editor (200, 150);
    // A weak pointer watches the form without keeping it alive. The inner scope drops the test's
    // own reference, leaving the rest of the ownership to the code under test.
    std::weak_ptr<XQVComponent> first;
    {
        auto form = std::make_shared<KeyForm>();
        first = form;
        editor.showModal (form, {}, 0.5f);
    }
    editor.showModal (std::make_shared<KeyForm>(), {}, 0.5f);
    EXPECT_FALSE (first.expired()) << "kept until the next update";
    EXPECT_EQ (editor.modal->getNumRetired(), 1u);
    // The one child is the new form. The old one has left the child list while still being owned,
    // and the Dismiss button is not in the list for this kind of form.
    EXPECT_EQ (editor.modal->getNumChildComponents(), 1);
    EXPECT_TRUE (corvane::test::pumpMessagesUntil ([&] { return first.expired(); }));
    EXPECT_EQ (editor.modal->getNumRetired(), 0u);

    // Taken down from inside its own click: still alive while its handler runs.
    auto own = std::make_shared<KeyForm>();
    std::weak_ptr<XQVComponent> weak = own;
    editor.showModal (own, {}, 0.5f);
    // No frame runs before the click in this test, so the viewer is given its size by hand.
    editor.modal->setBounds (editor.getLocalBounds());
    bool aliveInHandler = false;
    Counter receiver;
    // The handler takes down the form whose button is still emitting. Releasing it at once would
    // destroy that button while its click is on the stack.
    own->field->clickedSignal.connect (&receiver, [&] (unsigned, unsigned)
    {
        editor.hideModal();
        aliveInHandler = ! weak.expired();
    });
    auto* field = own->field.get();
    // Without this the test's own reference would keep the form alive and both checks below would
    // mean nothing. The raw pointer is used once more, before the click.
    own.reset();
    editor.clickAt (editor.getLocalPoint (field, Point<float> (40, 12)));
    EXPECT_TRUE (aliveInHandler);
    EXPECT_TRUE (corvane::test::pumpMessagesUntil ([&] { return weak.expired(); }));
    EXPECT_FALSE (editor.modal->keyPressed (KeyPress (KeyPress::escapeKey))) << "no form shown";
}

TEST (XQVGenericForm, StacksAndCentresTheColumn)
{
    // The layout's worked values: each child is shifted right to the column's
    // centre and down by the heights above it, then the whole column by dx, dy.
    struct Child
    {
        Rectangle<int> bounds;
        bool floating;
        Point<float> shift; // expected translation
    };
    struct Case
    {
        const char* what;
        int width, height;
        bool centreVertically;
        std::vector<Child> children;
    };
    // Sideways shift is (column width - right edge) / 2. The floating child ends at 220 in a 120
    // column: (120 - 220) / 2 = -50. It neither widens the column nor pushes the third field down,
    // which still moves by 24. In the last case -20 x 0.38196602 = -7.64 rounds to -8.
    const Case cases[] {
        { "three fields in 400 x 300: c = 200, dx = 100, dy = round (210 x 0.38196602) = 80",
          400, 300, true,
          { { { 0, 0, 100, 20 }, false, { 50 + 100, 0 + 80 } },
            { { 0, 0, 200, 30 }, false, { 0 + 100, 20 + 80 } },
            { { 0, 0, 150, 40 }, false, { 25 + 100, 50 + 80 } } } },
        { "a floating child keeps its place but is centred like the others; S = 24 + 10 + 26, dy = round (140 x 0.382) = 53",
          300, 200, true,
          { { { 0, 0, 120, 24 }, false, { 0 + 90, 0 + 53 } },
            { { 200, 5, 20, 20 }, true, { -50 + 90, 24 + 53 } },
            { { 0, 10, 80, 26 }, false, { 20 + 90, 24 + 53 } } } },
        { "not centred vertically, odd halves round away from zero",
          101, 90, false,
          { { { 0, 0, 51, 10 }, false, { 0 + 25, 0 } },
            { { 0, 0, 48, 10 }, false, { 2 + 25, 10 } } } },
        { "a column taller than the form moves up",
          200, 40, true,
          { { { 0, 0, 100, 60 }, false, { 0 + 50, std::round (-20 * 0.38196602f) } } } },
    };

    for (const auto& c : cases)
    {
        XQVGenericForm form;
        std::vector<std::shared_ptr<Component>> fields;
        for (const auto& child : c.children)
        {
            auto f = std::make_shared<XQVComponent>();
            f->setBounds (child.bounds);
            f->getProperties().set ("floating", child.floating);
            fields.push_back (f);
        }
        form.setFields (fields);
        form.setSize (c.width, c.height);
        form.centreVertically = c.centreVertically;
        // setSize has already run a layout, and assigning the flag runs none, so it takes this
        // call to apply it. Equal results after two passes also show that shifts are replaced, not
        // added up.
        form.resized();
        for (size_t i = 0; i < fields.size(); ++i)
        {
            const auto t = fields[i]->getTransform();
            EXPECT_FLOAT_EQ (t.getTranslationX(), c.children[i].shift.x) << c.what << " #" << i;
            EXPECT_FLOAT_EQ (t.getTranslationY(), c.children[i].shift.y) << c.what << " #" << i;
            // The layout moves fields by transform alone, and getBounds() leaves that out. Code
            // that needs a field's place on screen must convert points through the component.
            EXPECT_EQ (fields[i]->getBounds(), c.children[i].bounds) << "bounds stay";
        }
    }

    // No size: nothing moves.
    XQVGenericForm empty;
    auto f = std::make_shared<XQVComponent>();
    f->setBounds (0, 0, 10, 10);
    empty.setFields ({ f });
    // Centring a 10-wide field in a form of width 0 would give (0 - 10) / 2 = -5, so an identity
    // transform shows the layout was skipped.
    empty.resized();
    EXPECT_TRUE (f->getTransform().isIdentity());
}

TEST (XQVGenericForm, TabWalksTheFieldsInOrderAndWraps)
{
    WidgetEditor editor (400, 300);
    auto form = std::make_shared<XQVGenericForm>();
    std::vector<std::shared_ptr<XQVTextButton>> buttons;
    std::vector<std::shared_ptr<Component>> fields;
    for (int i = 0; i < 4; ++i)
    {
        auto b = std::make_shared<XQVTextButton> (i, 1);
        b->setWantsKeyboardFocus (true);
        b->setSize (100, 24);
        buttons.push_back (b);
    }
    // Listed out of child order on purpose; one plain JUCE field among them.
    auto plain = std::make_shared<TextEditor>();
    plain->setSize (100, 24);
    fields = { buttons[2], buttons[0], plain, buttons[3], buttons[1] };
    form->setFields (fields);
    EXPECT_EQ (plain->getParentComponent(), form.get());
    editor.showModal (form, {}, 0.5f);
    editor.frame();

    auto focused = [] { return Component::getCurrentlyFocusedComponent(); };
    buttons[2]->grabKeyboardFocus();
    // Starts at the second listed field and ends at the first, so the fifth Tab checks the wrap.
    const std::vector<Component*> forward { buttons[0].get(), plain.get(), buttons[3].get(), buttons[1].get(), buttons[2].get() };
    for (auto* expected : forward)
    {
        editor.key (KeyPress (KeyPress::tabKey));
        EXPECT_EQ (focused(), expected);
    }
    // Shift-Tab from the first goes to the last.
    editor.key (KeyPress (KeyPress::tabKey, ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (focused(), buttons[1].get());

    // A disabled field is passed over, in both directions.
    buttons[3]->setEnabled (false);
    // The disabled button lies between plain and buttons[1], so each step below has to jump over
    // it.
    plain->grabKeyboardFocus();
    editor.key (KeyPress (KeyPress::tabKey));
    EXPECT_EQ (focused(), buttons[1].get());
    editor.key (KeyPress (KeyPress::tabKey, ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (focused(), plain.get());

    // The traverser's own answers, including a component not in the list.
    auto traverser = form->createKeyboardFocusTraverser();
    EXPECT_EQ (traverser->getDefaultComponent (form.get()), nullptr);
    // An unknown component counts as outside the list: next enters at the first field, previous at
    // the last.
    EXPECT_EQ (traverser->getNextComponent (&editor), buttons[2].get());
    EXPECT_EQ (traverser->getPreviousComponent (&editor), buttons[1].get());

    // Fields that all refuse the focus give nothing after one pass.
    for (auto& b : buttons)
        b->setWantsKeyboardFocus (false);
    plain->setWantsKeyboardFocus (false);
    auto none = form->createKeyboardFocusTraverser();
    // Since the walk wraps, it needs a limit of one round, or a form without a willing field would
    // loop forever.
    EXPECT_EQ (none->getNextComponent (buttons[0].get()), nullptr);
    EXPECT_EQ (none->getPreviousComponent (buttons[0].get()), nullptr);
    // An empty list has no first field to fall back on, and wrapping an index by a size of 0 would
    // be undefined.
    EXPECT_EQ (XQVGenericForm().createKeyboardFocusTraverser()->getNextComponent (nullptr), nullptr);
}
