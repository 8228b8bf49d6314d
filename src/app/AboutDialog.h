#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    The content of the about box: the product logo, the application's name and
    version and the legal notice, black on white whatever the colour scheme.
    It takes no mouse clicks, so a click on it reaches the window behind it.
*/
class AboutBox final : public juce::Component
{
public:
    /** A component that paints one drawing stretched over its whole bounds. */
    class DrawableComponent final : public juce::Component
    {
    public:
        DrawableComponent() = default;

        /** Takes the drawing to paint (or none) and repaints. */
        void setDrawable (std::unique_ptr<juce::Drawable> newDrawable);

        /** The drawing painted, or nullptr. */
        const juce::Drawable* getDrawable() const noexcept { return drawable.get(); }

        void paint (juce::Graphics& g) override;

    private:
        std::unique_ptr<juce::Drawable> drawable;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawableComponent)
    };

    /** The name shown when the program runs without an application object. */
    static constexpr const char* defaultApplicationName = "Varnix Wavebay";

    /** The version shown when the program runs without an application object. */
    static constexpr const char* defaultApplicationVersion = "1.0.0.11";

    /** Builds the box, 600 by 400 pixels, with every part laid out. */
    AboutBox();

    /** The version line for a dotted version number: a fourth part, when there
        is one, is the build number and the remaining parts are the version, so
        "1.0.0.11" gives "Version 1.0.0 build 11" and "1.2" gives
        "Version 1.2 build " (an empty build).
    */
    static juce::String formatVersionText (const juce::String& version);

    /** The running application's name, or defaultApplicationName. */
    static juce::String getApplicationName();

    /** The running application's version, or defaultApplicationVersion. */
    static juce::String getApplicationVersion();

    const DrawableComponent& getLogo() const noexcept    { return *logo; }
    const juce::Label& getNameLabel() const noexcept     { return *nameLabel; }
    const juce::Label& getVersionLabel() const noexcept  { return *versionLabel; }
    const juce::Label& getNoticeLabel1() const noexcept  { return *noticeLabel1; }
    const juce::Label& getNoticeLabel2() const noexcept  { return *noticeLabel2; }

    //==============================================================================
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    std::unique_ptr<DrawableComponent> logo;
    std::unique_ptr<juce::Label> nameLabel;
    std::unique_ptr<juce::Label> versionLabel;
    std::unique_ptr<juce::Label> noticeLabel1;
    std::unique_ptr<juce::Label> noticeLabel2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutBox)
};

//==============================================================================
/**
    The about box window: borderless, not resizable, modal, centred over the
    window that opened it. Escape, Return, a close request from the window
    manager or a click anywhere outside it closes it; clicks on other windows
    are not blocked while it is open and still reach their target.
    Message thread only.
*/
class AboutDialog : public juce::ResizableWindow
{
public:
    /** The name of every about box window. */
    static constexpr const char* title = "About";

    /** Opens a new about box centred around the parent (or the active window
        when it is nullptr) and makes it modal. The caller closes any previous
        one first. The dialog owns itself: keep only the weak pointer returned.
    */
    static juce::Component::SafePointer<AboutDialog> showAsync (juce::Component* parent);

    ~AboutDialog() override = default;

    /** Ends the modal state and deletes the dialog. Safe to call from the
        dialog's own key, mouse and close callbacks. The dialog no longer exists
        when this returns.
    */
    virtual void close() = 0;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void userTriedToCloseWindow() override;
    bool canModalEventBeSentToComponent (const juce::Component* targetComponent) override;
    int getDesktopWindowStyleFlags() const override;
    juce::BorderSize<int> getBorderThickness() override;

protected:
    /** Creates the window, not resizable, and puts it on the desktop hidden. */
    AboutDialog();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutDialog)
};
