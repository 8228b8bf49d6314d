/* Preloaded into the program under test in the sanitizer build.

   ALSA loads its plugin modules (libasound2-plugins' PulseAudio plugin among
   them) while JUCE scans and opens devices, and unloads them again. What such a
   module allocated and still points to from its own globals then looks
   unreferenced to LeakSanitizer, which reports it as leaked from
   "<unknown module>": a false report from inside a system library that no
   suppression can name, because the module is gone when the report is made.
   Keeping every module loaded lets LeakSanitizer see those references, so it
   stays accurate and real leaks keep their full stacks. */

int dlclose (void* handle)
{
    (void) handle;
    return 0;
}
