# The test build runs everything, JUCE included, under AddressSanitizer and
# UndefinedBehaviorSanitizer. Set globally so that every object agrees on the
# instrumented std containers.
if(WAVEBAY_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
