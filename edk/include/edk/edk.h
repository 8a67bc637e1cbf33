/* C interface the garden uses to read affective scores from a headset engine or the emulator.
 * Plain C so the app can swap it for a vendor library with the same functions. */
#ifndef EDK_EDK_H
#define EDK_EDK_H

#ifdef __cplusplus
extern "C" {
#endif

typedef void* EmoEngineEventHandle;
typedef void* EmoStateHandle;

/* Event types returned by EE_EmoEngineEventGetType. */
enum EE_Event { EE_UnknownEvent = 0x0000, EE_UserAdded = 0x0010, EE_EmoStateUpdated = 0x0040 };

/* Result codes: 0 is success, everything else is a failure. */
enum EE_Result {
    EDK_OK = 0,
    EDK_NO_EVENT = 1,
    EDK_CANNOT_CONNECT = 2,
    EDK_INVALID_PARAMETER = 3,
    EDK_NO_STATE = 4
};

/* Default TCP ports on 127.0.0.1: the emulator and the local engine. */
#define EDK_DEFAULT_EMULATOR_PORT 1726
#define EDK_DEFAULT_ENGINE_PORT 3008

/* Buffers live until the process exits; the library frees them then. */
EmoEngineEventHandle EE_EmoEngineEventCreate(void);
EmoStateHandle EE_EmoStateCreate(void);

/* Both connect calls replace any previous connection and return the first dial's outcome. On
 * EDK_CANNOT_CONNECT the address (unless malformed) is dialled again in the background, as is a
 * connection lost later, until the next connect call; its events are queued once it answers. */

/* Attaches to the local engine at 127.0.0.1:EDK_DEFAULT_ENGINE_PORT (the environment variable
 * EDK_ENGINE_PORT overrides the port). developerId is accepted for compatibility and not
 * checked. */
int EE_EngineConnect(const char* developerId);
/* Attaches to an emulator over TCP. */
int EE_EngineRemoteConnect(const char* address, unsigned short port);

/* Never blocks: EDK_OK with the oldest pending event moved into e, or EDK_NO_EVENT. */
int EE_EngineGetNextEvent(EmoEngineEventHandle e);
int EE_EmoEngineEventGetType(EmoEngineEventHandle e);
int EE_EmoEngineEventGetUserId(EmoEngineEventHandle e, unsigned int* userId);
/* EDK_NO_STATE when the event is not an EE_EmoStateUpdated. */
int EE_EmoEngineEventGetEmoState(EmoEngineEventHandle e, EmoStateHandle s);

/* Scores in 0..1; 0 for a state that never received one. */
float ES_AffectivGetExcitementShortTermScore(EmoStateHandle s);
float ES_AffectivGetEngagementBoredomScore(EmoStateHandle s);
float ES_AffectivGetValenceScore(EmoStateHandle s);

#ifdef __cplusplus
}
#endif

#endif /* EDK_EDK_H */
