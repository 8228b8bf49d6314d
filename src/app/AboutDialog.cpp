/*
 * Builds an About window: a fixed 600 by 400 panel showing an SVG logo, the application name, a
 * formatted version line and notice lines, hosted in a borderless modal window.
 * AboutDialog::showAsync creates the window, gives it an AboutBox as owned content, centres it,
 * shows it and makes it modal, then returns at once with a SafePointer. Escape, Return, the system
 * close request and any mouse-up outside the window's screen bounds all go through close().
 * close() leaves the modal state and deletes the window, so the returned SafePointer becomes null
 * afterwards.
 */
#include "app/AboutDialog.h"

#include <cstring>
#include <functional>

namespace
{
    constexpr int boxWidth = 600;
    constexpr int boxHeight = 400;

    constexpr int logoSize = 128;
    constexpr int logoTop = 56;
    constexpr int textWidth = 384;

    constexpr float nameFontSize = 28.0f;
    constexpr float versionFontSize = 20.0f;
    constexpr float noticeFontSize = 15.0f;

    const juce::Colour textColour (0xff000000);
    const juce::Colour backgroundColour (0xffffffff);

    constexpr const char* versionFormat = "Version {ver} build {build}";
    constexpr const char* noticeLine1 = "Copyright 2026 Varnix. All rights reserved.";
    constexpr const char* noticeLine2 = "Windows is a trademark of the Microsoft group of companies.";

    // The product logo: a rounded square with a stylised waveform, 128 by 128.
    constexpr const char* logoSvg = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">
  <defs>
    <linearGradient id="tile" x1="0" y1="0" x2="0" y2="128" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="#3182ce"/>
      <stop offset="1" stop-color="#1a365d"/>
    </linearGradient>
  </defs>
  <rect x="4" y="4" width="120" height="120" rx="28" ry="28" fill="url(#tile)"/>
  <path d="M20 64 L98 64" fill="none" stroke="#90cdf4" stroke-width="2" stroke-opacity="0.6"/>
  <path d="M20 64 L30 64 L36 50 L44 82 L52 30 L60 98 L68 40 L76 86 L84 54 L92 72 L98 64 L108 64"
        fill="none" stroke="#ffffff" stroke-width="6" stroke-linecap="round" stroke-linejoin="round"/>
</svg>
)svg";

    // Every text line shares this setup: centred, non-editable, regular style, black text; only
    // the size differs.
    std::unique_ptr<juce::Label> makeLabel (float fontSize)
    {
        auto label = std::make_unique<juce::Label>();
        label->setFont (juce::Font (fontSize).withTypefaceStyle ("Regular"));
        label->setJustificationType (juce::Justification::centred);
        label->setEditable (false, false, false);
        label->setColour (juce::Label::textColourId, textColour);
        label->setColour (juce::TextEditor::textColourId, textColour);
        label->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        return label;
    }

    bool isRunningOnWindows()
    {
        // The Windows value is a family bit shared by each Windows version value, so masking with
        // it matches any Windows release.
        return (juce::SystemStats::getOperatingSystemType() & juce::SystemStats::Windows) != 0;
    }

    //==============================================================================
    // Watches every mouse-up on the desktop and reports the ones that end
    // outside the dialog. Registered for as long as it exists.
    class OutsideClickHook final : public juce::MouseListener
    {
    public:
        using Callback = std::function<void (const juce::MouseEvent&)>;

        // Registration lasts exactly as long as the object, so the hook listens only while its
        // owning dialog is alive.
        explicit OutsideClickHook (juce::Component& dialogToWatch)
            : dialog (dialogToWatch)
        {
            juce::Desktop::getInstance().addGlobalMouseListener (this);
        }

        ~OutsideClickHook() override
        {
            juce::Desktop::getInstance().removeGlobalMouseListener (this);
        }

        void mouseUp (const juce::MouseEvent& e) override
        {
            // Without an event component the position is taken to be in screen coordinates
            // already.
            const auto screenPosition = e.eventComponent != nullptr ? e.eventComponent->localPointToGlobal (e.position)
                                                                    : e.position;

            // Mouse-ups inside the dialog, including on its content, are ignored here.
            if (dialog.getScreenBounds().toFloat().contains (screenPosition))
                return;

            // The callback may delete the dialog, and this hook with it: call a
            // copy, and touch no member afterwards.
            if (auto callback = onOutsideClick)
                callback (e);
        }

        Callback onOutsideClick;

    private:
        juce::Component& dialog;

        JUCE_DECLARE_NON_COPYABLE (OutsideClickHook)
    };

    //==============================================================================
    class AboutDialogImpl final : public AboutDialog
    {
    public:
        // The hook is a member built from *this, so it is registered in this constructor and
        // unregistered when close() deletes the dialog.
        AboutDialogImpl()
            : hook (*this)
        {
            hook.onOutsideClick = [this] (const juce::MouseEvent&) { close(); };
        }

        void close() override
        {
            // Guards against a second call while the first is still tearing the dialog down, which
            // would delete it twice.
            if (closing)
                return;

            closing = true;
            // Leaves the modal state before deletion; showAsync does not ask the modal manager to
            // delete the dialog, so this delete is the only one.
            exitModalState (0);
            delete this;
        }

    private:
        OutsideClickHook hook;
        bool closing = false;

        JUCE_DECLARE_NON_COPYABLE (AboutDialogImpl)
    };
}

//==============================================================================
void AboutBox::DrawableComponent::setDrawable (std::unique_ptr<juce::Drawable> newDrawable)
{
    // The new drawable may be null, for example when the SVG fails to parse; paint then draws
    // nothing.
    drawable = std::move (newDrawable);
    repaint();
}

void AboutBox::DrawableComponent::paint (juce::Graphics& g)
{
    // fillDestination stretches the drawable to the component bounds; the 128 by 128 logo in its
    // 128 by 128 slot is not distorted.
    if (drawable != nullptr)
        drawable->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::fillDestination, 1.0f);
}

//==============================================================================
AboutBox::AboutBox()
    : logo (std::make_unique<DrawableComponent>()),
      nameLabel (makeLabel (nameFontSize)),
      versionLabel (makeLabel (versionFontSize)),
      noticeLabel1 (makeLabel (noticeFontSize)),
      noticeLabel2 (makeLabel (noticeFontSize))
{
    addAndMakeVisible (*logo);

    for (auto* label : { nameLabel.get(), versionLabel.get(), noticeLabel1.get(), noticeLabel2.get() })
        addAndMakeVisible (*label);

    noticeLabel1->setText (noticeLine1, juce::dontSendNotification);
    noticeLabel2->setText (noticeLine2, juce::dontSendNotification);

    setOpaque (true);
    setSize (boxWidth, boxHeight);
    // The box and its labels ignore clicks, so they reach the enclosing dialog.
    setInterceptsMouseClicks (false, false);

    logo->setDrawable (juce::Drawable::createFromImageData (logoSvg, std::strlen (logoSvg)));
    nameLabel->setText (getApplicationName(), juce::dontSendNotification);
    versionLabel->setText (formatVersionText (getApplicationVersion()), juce::dontSendNotification);
    // The second notice line keeps its bounds on other platforms but stays hidden, leaving a gap
    // below the first.
    noticeLabel2->setVisible (isRunningOnWindows());
}

juce::String AboutBox::formatVersionText (const juce::String& version)
{
    auto parts = juce::StringArray::fromTokens (version, ".", {});
    juce::String build;

    // With fewer than four tokens the build is empty and the {build} placeholder becomes an empty
    // string; with five or more, only the fourth is taken out and later tokens remain in the
    // version.
    if (parts.size() >= 4)
    {
        build = parts[3];
        parts.remove (3);
    }

    return juce::String (versionFormat).replace ("{ver}", parts.joinIntoString ("."))
                                       .replace ("{build}", build);
}

juce::String AboutBox::getApplicationName()
{
    // getInstance is null when no JUCEApplication is running, so the default name is used.
    if (auto* app = juce::JUCEApplication::getInstance())
        return app->getApplicationName();

    return defaultApplicationName;
}

juce::String AboutBox::getApplicationVersion()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        return app->getApplicationVersion();

    return defaultApplicationVersion;
}

void AboutBox::resized()
{
    // With the 600-pixel width the centre is 300: the logo spans x 236 to 364 and each label x 108
    // to 492.
    const int centre = getWidth() / 2;

    logo->setBounds (centre - logoSize / 2, logoTop, logoSize, logoSize);
    nameLabel->setBounds (centre - textWidth / 2, 200, textWidth, 40);
    versionLabel->setBounds (centre - textWidth / 2, 248, textWidth, 32);
    noticeLabel1->setBounds (centre - textWidth / 2, 288, textWidth, 24);
    noticeLabel2->setBounds (centre - textWidth / 2, 312, textWidth, 24);
}

void AboutBox::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

//==============================================================================
juce::Component::SafePointer<AboutDialog> AboutDialog::showAsync (juce::Component* parent)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* dialog = new AboutDialogImpl();
    juce::Component::SafePointer<AboutDialog> safe (dialog);

    // Passing true makes the window take the content's 600 by 400 size; the zero border keeps the
    // window that size.
    dialog->setContentOwned (new AboutBox(), true);
    dialog->centreAroundComponent (parent, dialog->getWidth(), dialog->getHeight());
    dialog->setVisible (true);
    // Takes keyboard focus so Escape and Return reach keyPressed; no callback is given, so the
    // only result is the window closing.
    dialog->enterModalState (true, nullptr, false);
    return safe;
}

AboutDialog::AboutDialog()
    : juce::ResizableWindow (title, backgroundColour, false)
{
    setName (title);
    setResizable (false, false);

    // Added here rather than by the base class, whose constructor cannot yet
    // see this window's style flags.
    addToDesktop();
}

void AboutDialog::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

bool AboutDialog::keyPressed (const juce::KeyPress& key)
{
    // Returning true consumes these keys; any other key returns false and goes on to other
    // handlers.
    if (key.isKeyCode (juce::KeyPress::escapeKey) || key.isKeyCode (juce::KeyPress::returnKey))
    {
        close();
        return true;
    }

    return false;
}

void AboutDialog::userTriedToCloseWindow()
{
    // The system close request takes the same path as the keys and outside clicks.
    close();
}

bool AboutDialog::canModalEventBeSentToComponent (const juce::Component*)
{
    return true;
}

int AboutDialog::getDesktopWindowStyleFlags() const
{
    // Only the drop-shadow flag is set, so the native window has no title bar.
    return juce::ComponentPeer::windowHasDropShadow;
}

juce::BorderSize<int> AboutDialog::getBorderThickness()
{
    // A zero border lets the content fill the whole window.
    return {};
}
