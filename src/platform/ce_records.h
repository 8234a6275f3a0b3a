// platform: the records of the handset's own calls that desktop Windows lacks: the store's
// size (GetStoreInformation) and the State and Notification Broker's registry helpers
// (regext.h on the handset). Included by both platform declarations (the Windows one and
// the stand-in), after their basic types; the calls themselves each declare in their own
// way.
#ifndef VANTLOW_PLATFORM_CE_RECORDS_H
#define VANTLOW_PLATFORM_CE_RECORDS_H

typedef struct STORE_INFORMATION {
    DWORD dwStoreSize;
    DWORD dwFreeSize;
} STORE_INFORMATION, *LPSTORE_INFORMATION;

DECLARE_HANDLE(HREGNOTIFY);
typedef void (*REGISTRYNOTIFYCALLBACK)(HREGNOTIFY hNotify, DWORD dwUserData, const PBYTE pData,
                                       const UINT cbData);
typedef enum tagREG_COMPARISONTYPE {
    REG_CT_ANYCHANGE,
    REG_CT_EQUAL,
    REG_CT_NOT_EQUAL,
    REG_CT_GREATER,
    REG_CT_GREATER_OR_EQUAL,
    REG_CT_LESS,
    REG_CT_LESS_OR_EQUAL,
    REG_CT_CONTAINS,
    REG_CT_STARTS_WITH,
    REG_CT_ENDS_WITH
} REG_COMPARISONTYPE;
typedef struct tagNOTIFICATIONCONDITION {
    REG_COMPARISONTYPE ctComparisonType;
    DWORD dwMask;
    union {
        LPCWSTR psz;
        DWORD dw;
    } TargetValue;
} NOTIFICATIONCONDITION;

#endif  // VANTLOW_PLATFORM_CE_RECORDS_H
