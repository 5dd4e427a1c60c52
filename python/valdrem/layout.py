"""Positions of the engine's argument blocks, its codes, the level table's columns and the
caller protocol's blocks.

Generated from engine/layout.h, engine/level_table.h and sync/sync.h by
tools/generate_constants.py; do not edit.
"""


class Layout:
    """Sizes of the argument blocks."""

    SETTINGS_ROWS = 100
    SETTINGS_SLOTS = 12
    PLAIN_SLOT = 0
    FIRST_COPY_SLOT = 1
    LAST_COPY_SLOT = 9
    SETTINGS_SIZE = 1200
    LINE_LENGTH = 300
    LINE_COUNT = 2
    LINE_BLOCK_SIZE = 600
    LINE_SHIFT_DEPTH = 50
    SYMBOL_ROW_LENGTH = 100
    ORDER_ROW_LENGTH = 30
    LIMIT_LEVEL_COUNT = 2
    BREAKOUT_LEVEL_COUNT = 2
    BAND_LEVEL_COUNT = 4
    RSI_LEVEL_COUNT = 4
    ENGINE_STATE_SIZE = 4
    METHOD_TABLE_SLOTS = 12

class Plain:
    """Plain settings: slot 0 of the row (VrSetPlain)."""

    STATUS = 0
    EXIT_MIN_POINTS = 2
    EXIT_MAX_POINTS = 3
    EXIT_METHOD = 4
    HOLD_A = 5
    LIMIT_LOW_BARS = 6
    LIMIT_HIGH_BARS = 7
    HOLD_B = 8
    LINE1_LOWER_DISTANCE = 9
    LINE1_UPPER_DISTANCE = 10
    RSI1_THRESHOLD = 11
    RSI0_THRESHOLD = 12
    LINE0_LOWER_DISTANCE = 14
    LINE0_UPPER_DISTANCE = 15
    BREAKOUT_BARS = 16
    BREAKOUT_BARS_ALT = 17
    AGE_LEVELS = 18
    REGIME_LEVELS = 19
    BREAKOUT_ALT_MINUTES = 20
    BUY_LIMIT_OFFSET = 21
    SELL_LIMIT_OFFSET = 22
    BUY_ENTRY_POINTS = 24
    SELL_ENTRY_POINTS = 25
    BUY_ENTRY_POINTS_ALT = 27
    SELL_ENTRY_POINTS_ALT = 28
    EXIT_ADD_EXTRA = 36
    EXIT_EXTRA_SELECT = 37
    EXIT_MIN_ADJUST = 39
    EXIT_MAX_ADJUST = 40
    UTC_SECOND = 47
    UTC_MINUTE = 48
    UTC_HOUR = 49
    UTC_MONTH = 50
    UTC_YEAR = 51
    UTC_DAY = 52

class Replicated:
    """Replicated settings: slots 1 to 9 of the row (VrSetReplicated)."""

    RSI0_PERIOD = 1
    RSI0_PRICE = 2
    RSI1_PERIOD = 3
    RSI1_PRICE = 4
    LINE0_PERIOD = 5
    LINE0_METHOD = 6
    LINE0_PRICE = 7
    LIMIT_OFFSET = 37
    BREAKOUT_OFFSET = 38
    LEVEL_SHIFT = 47
    REGIME_MINUTES1 = 57
    REGIME_MINUTES2 = 58
    REGIME_MINUTES3 = 59
    AGE_MINUTES1 = 75
    AGE_DISTANCE1 = 76
    AGE_MINUTES2 = 77
    AGE_DISTANCE2 = 78
    AGE_MINUTES3 = 79
    AGE_DISTANCE3 = 80
    AGE_MINUTES4 = 81
    AGE_DISTANCE4 = 82
    AGE_MINUTES5 = 83
    AGE_DISTANCE5 = 84
    REGIME_DISTANCE1 = 85
    REGIME_DISTANCE2 = 86
    LINE1_PERIOD = 87
    REGIME_DISTANCE3 = 88
    LINE1_METHOD = 89
    LINE1_PRICE = 90

class MethodTable:
    """Method-indexed settings: slot m = exitMethod of the row (VrSetMethodTable)."""

    METHOD_BARS = 43
    METHOD_PERCENT = 44
    METHOD_FIXED = 46

class Ladder:
    """Number of levels of the exit ladders."""

    AGE_LEVEL_COUNT = 5
    REGIME_LEVEL_COUNT = 3
    AGE_MINUTES = [75, 77, 79, 81, 83]
    AGE_DISTANCE = [76, 78, 80, 82, 84]
    REGIME_MINUTES = [57, 58, 59]
    REGIME_DISTANCE = [85, 86, 88]

class SymbolInts:
    """Elements of a symbolInts row."""

    REGIME_FLAG = 6
    DISTANCE_SCALE = 46
    EXIT_EXTRA_POINTS = 71
    EXIT_EXTRA_POINTS_ALT = 72
    SPREAD_POINTS = 84

class SymbolReals:
    """Elements of a symbolReals row."""

    CURRENT_PRICE = 11
    POINT_SIZE = 12

class SymbolTimes:
    """Elements of a symbolTimes row (utcNow is written in row 0)."""

    REGIME_START = 2
    REGIME_CLOCK = 3
    SYMBOL_CLOCK = 4
    UTC_NOW = 5

class OrderInts:
    """Elements of an orderInts row."""

    ORDER_SIDE = 1
    FIXED_EXIT_POINTS = 9
    EXIT_POINTS = 15

class OrderReals:
    """Elements of an orderReals row."""

    OPEN_PRICE = 1

class OrderTimes:
    """Elements of an orderTimes row."""

    OPEN_TIME = 1

class State:
    """Processed-bar markers in engineState."""

    RSI_MARKER0 = 0
    RSI_MARKER1 = 1
    LINE_MARKER0 = 2
    LINE_MARKER1 = 3

class Mode:
    """Modes of dllMF."""

    UPDATE = 0
    ENTRY_SIGNAL = 1
    PENDING_PRICE = 2
    EXIT_LEVEL = 3
    LAST_MODE = 9

class Status:
    """Status codes in settings row 0, slot 0."""

    OK = 0
    NO_HISTORY = 5000
    SHORT_HISTORY = 5001
    SHORT_HISTORY_BARS = 30

class Price:
    """Applied price codes."""

    CLOSE = 0
    OPEN = 1
    HIGH = 2
    LOW = 3
    MEDIAN = 4
    TYPICAL = 5
    WEIGHTED = 6
    COUNT = 7
    NAMES = ['close', 'open', 'high', 'low', 'median', 'typical price', 'weighted close']

class Method:
    """Moving-average method codes."""

    SIMPLE = 0
    EXPONENTIAL = 1
    SMOOTHED = 2
    LINEAR_WEIGHTED = 3
    COUNT = 4
    NAMES = ['simple', 'exponential', 'smoothed', 'linear-weighted']

class ExitMethod:
    """Exit-distance method codes: the ranges of exitMethod."""

    NONE = 0
    FIRST_RANGE = 1
    FIRST_ROOM = 7
    LAST = 11

class Default:
    """What the engine takes where a setting leaves it the choice."""

    LINE1_PERIOD = 8

class OrderType:
    """orderType values of modes 1 to 3."""

    BUY = 0
    SELL = 1
    BUY_PENDING = 2
    SELL_PENDING = 3

class ColumnKind:
    """What a column of the level table holds."""

    STATUS = 0
    LEVEL = 1
    RSI = 2
    PENDING = 3

class ColumnGroup:
    """What a column of the level table is about."""

    BAR = 0
    LINES = 1
    RSI = 2
    CHANNEL = 3
    PENDING = 4
    COUNT = 5
    NAMES = ['Bar', 'Moving averages', 'RSI', 'Channel', 'Pending prices']

class Column:
    """Columns of the level table (VrReplay), one row per bar."""

    STATUS = 0
    LINE0 = 1
    LINE1 = 2
    RSI0 = 3
    RSI1 = 4
    BAND0_LOWER = 5
    BAND0_UPPER = 6
    BAND1_LOWER = 7
    BAND1_UPPER = 8
    RSI0_LOWER = 9
    RSI0_UPPER = 10
    RSI1_LOWER = 11
    RSI1_UPPER = 12
    LIMIT_LOWER = 13
    LIMIT_UPPER = 14
    BREAKOUT_UPPER = 15
    BREAKOUT_LOWER = 16
    PENDING_BUY = 17
    PENDING_SELL = 18
    COUNT = 19
    COLUMNS = [
        ('status', 0, 0),
        ('line0', 1, 1),
        ('line1', 1, 1),
        ('rsi0', 2, 2),
        ('rsi1', 2, 2),
        ('band0Lower', 1, 1),
        ('band0Upper', 1, 1),
        ('band1Lower', 1, 1),
        ('band1Upper', 1, 1),
        ('rsi0Lower', 1, 2),
        ('rsi0Upper', 1, 2),
        ('rsi1Lower', 1, 2),
        ('rsi1Upper', 1, 2),
        ('limitLower', 1, 3),
        ('limitUpper', 1, 3),
        ('breakoutUpper', 1, 3),
        ('breakoutLower', 1, 3),
        ('pendingBuy', 3, 4),
        ('pendingSell', 3, 4),
    ]

class PriceRule:
    """When a mode-2 answer is a price (VrIsPrice)."""

    MARKET_RATIO = 2

class Block:
    """Positions of the sync block (VrSync); a zeroed block holds no history."""

    COUNT = 0
    PERIOD = 1
    SYMBOL_HASH_LOW = 2
    SYMBOL_HASH_HIGH = 3
    HELD = 4
    WANTED = 5
    APPENDED = 6
    DROPPED = 7
    RESTARTED = 8
    REPLAY_FROM = 9
    RESTARTS = 10
    ERROR = 11
    SIZE = 16

class Result:
    """Answers of VrSync."""

    IN_STEP = 0
    NEED_BARS = 1
    NEED_ROOM = 2
    BAD_ARGUMENT = -1
    BAD_BARS = -2
    BAD_CHART = -3
    NO_BARS = -4

class Caller:
    """What a caller does on every tick (VrSyncChart)."""

    FRESH_BARS = 2
    ATTEMPTS = 4
    RECONNECT_BARS = 500


# Settings by name: (kind, row), kind being Plain, Replicated or MethodTable.
SETTINGS = {
    'status': ('Plain', 0),
    'exitMinPoints': ('Plain', 2),
    'exitMaxPoints': ('Plain', 3),
    'exitMethod': ('Plain', 4),
    'holdA': ('Plain', 5),
    'limitLowBars': ('Plain', 6),
    'limitHighBars': ('Plain', 7),
    'holdB': ('Plain', 8),
    'line1LowerDistance': ('Plain', 9),
    'line1UpperDistance': ('Plain', 10),
    'rsi1Threshold': ('Plain', 11),
    'rsi0Threshold': ('Plain', 12),
    'line0LowerDistance': ('Plain', 14),
    'line0UpperDistance': ('Plain', 15),
    'breakoutBars': ('Plain', 16),
    'breakoutBarsAlt': ('Plain', 17),
    'ageLevels': ('Plain', 18),
    'regimeLevels': ('Plain', 19),
    'breakoutAltMinutes': ('Plain', 20),
    'buyLimitOffset': ('Plain', 21),
    'sellLimitOffset': ('Plain', 22),
    'buyEntryPoints': ('Plain', 24),
    'sellEntryPoints': ('Plain', 25),
    'buyEntryPointsAlt': ('Plain', 27),
    'sellEntryPointsAlt': ('Plain', 28),
    'exitAddExtra': ('Plain', 36),
    'exitExtraSelect': ('Plain', 37),
    'exitMinAdjust': ('Plain', 39),
    'exitMaxAdjust': ('Plain', 40),
    'utcSecond': ('Plain', 47),
    'utcMinute': ('Plain', 48),
    'utcHour': ('Plain', 49),
    'utcMonth': ('Plain', 50),
    'utcYear': ('Plain', 51),
    'utcDay': ('Plain', 52),
    'rsi0Period': ('Replicated', 1),
    'rsi0Price': ('Replicated', 2),
    'rsi1Period': ('Replicated', 3),
    'rsi1Price': ('Replicated', 4),
    'line0Period': ('Replicated', 5),
    'line0Method': ('Replicated', 6),
    'line0Price': ('Replicated', 7),
    'limitOffset': ('Replicated', 37),
    'breakoutOffset': ('Replicated', 38),
    'levelShift': ('Replicated', 47),
    'regimeMinutes1': ('Replicated', 57),
    'regimeMinutes2': ('Replicated', 58),
    'regimeMinutes3': ('Replicated', 59),
    'ageMinutes1': ('Replicated', 75),
    'ageDistance1': ('Replicated', 76),
    'ageMinutes2': ('Replicated', 77),
    'ageDistance2': ('Replicated', 78),
    'ageMinutes3': ('Replicated', 79),
    'ageDistance3': ('Replicated', 80),
    'ageMinutes4': ('Replicated', 81),
    'ageDistance4': ('Replicated', 82),
    'ageMinutes5': ('Replicated', 83),
    'ageDistance5': ('Replicated', 84),
    'regimeDistance1': ('Replicated', 85),
    'regimeDistance2': ('Replicated', 86),
    'line1Period': ('Replicated', 87),
    'regimeDistance3': ('Replicated', 88),
    'line1Method': ('Replicated', 89),
    'line1Price': ('Replicated', 90),
    'methodBars': ('MethodTable', 43),
    'methodPercent': ('MethodTable', 44),
    'methodFixed': ('MethodTable', 46),
}

# Properties of a symbol row by name: (table, element).
SYMBOL_PROPERTIES = {
    'regimeFlag': ('SymbolInts', 6),
    'distanceScale': ('SymbolInts', 46),
    'exitExtraPoints': ('SymbolInts', 71),
    'exitExtraPointsAlt': ('SymbolInts', 72),
    'spreadPoints': ('SymbolInts', 84),
    'currentPrice': ('SymbolReals', 11),
    'pointSize': ('SymbolReals', 12),
    'regimeStart': ('SymbolTimes', 2),
    'regimeClock': ('SymbolTimes', 3),
    'symbolClock': ('SymbolTimes', 4),
    'utcNow': ('SymbolTimes', 5),
}
