// The tool catalogue as a client must see it, in its order: names, titles,
// annotations, descriptions and schemas.
const draft = 'https://json-schema.org/draft/2020-12/schema';
const noParams = { type: 'object', properties: {} };
const uint = { type: 'integer', format: 'uint', minimum: 0 };
const nth = { type: 'integer', format: 'uint32', minimum: 1, default: 1 };
// The filter the two report-reading tools take.
const filterParam = {
  type: 'object',
  description: 'One condition a row must meet.',
  properties: {
    column: {
      type: ['string', 'null'],
      description: 'Header name to search within. Omit to search every column.',
      default: null,
    },
    contains: { type: 'string', description: 'Case-insensitive substring the column must contain.' },
  },
  required: ['contains'],
};

const reportSource = {
  oneOf: [
    { type: 'string', const: 'exerciser', description: 'The Exerciser report, `*PX:REPORT:*`.' },
    { type: 'string', const: 'la', description: 'The Logic Analyzer decode report, `*LA:DECODEREPORT:*`.' },
  ],
  description: 'Which report to read.',
};
const sourceOrNull = (description) => ({
  anyOf: [{ $ref: '#/$defs/ReportSourceParam' }, { type: 'null' }],
  description,
});
const oneProperty = (name, schema, description) => ({
  type: 'object',
  properties: { [name]: schema },
  required: [name],
  additionalProperties: false,
  ...(description ? { description } : {}),
});
const ack = {
  $schema: draft,
  type: 'object',
  properties: {
    ok: { type: 'boolean' },
    detail: { type: 'string', description: 'What was sent, so an agent can see the command it caused.' },
  },
  required: ['ok', 'detail'],
};

export const expectedTools = {
  list_devices: {
    description:
      'The instrument this server is connected to. Always one entry: the client library binds a single application instance.',
    inputSchema: noParams,
    outputSchema: {
      $schema: draft,
      type: 'object',
      properties: {
        devices: {
          type: 'array',
          items: { type: 'string' },
          description: 'Always one entry: the library binds a single application instance.',
        },
      },
      required: ['devices'],
    },
  },
  open_capture: {
    description: 'Open a saved capture file in the application.',
    inputSchema: {
      $schema: draft,
      type: 'object',
      properties: {
        path: { type: 'string', description: "Path to the capture file, as the application's own filesystem sees it." },
      },
      required: ['path'],
    },
    outputSchema: ack,
  },
  close_capture: {
    description:
      'Discard open pages. The application caps how many it holds, so open_capture fails until one is closed. This throws away the pages it closes.',
    inputSchema: {
      $schema: draft,
      type: 'object',
      properties: {
        scope: {
          $ref: '#/$defs/CloseScopeParam',
          description: '`current` closes the page in front, `all` closes every page.',
        },
      },
      required: ['scope'],
      $defs: {
        CloseScopeParam: {
          type: 'string',
          enum: ['current', 'all'],
          description: 'Which pages to discard. Named explicitly so a closure is never implied.',
        },
      },
    },
    outputSchema: ack,
  },
  start_capture: {
    description:
      'Begin a capture using the settings the application already holds. Nothing is configured here: load a capture file that carries the settings first. Returns as soon as the capture starts, so poll capture_status for the rest.',
    inputSchema: noParams,
    outputSchema: ack,
  },
  stop_capture: {
    description:
      'End the capture in progress. The application then analyses what it caught, which query_transactions can read once capture_status reports ready.',
    inputSchema: noParams,
    outputSchema: ack,
  },
  capture_status: {
    description:
      'Where the capture has got to: the phase, whether the application is ready for another command, whether the trigger has fired, and how far through it is.',
    inputSchema: noParams,
    outputSchema: {
      $schema: draft,
      type: 'object',
      properties: {
        state: {
          type: 'string',
          description:
            "The application's own name for the phase, such as `Wait For Trigger`\nor `Analysis Finished`. Passed through, so an unfamiliar state is\nreported rather than swallowed.",
        },
        ready: {
          type: 'boolean',
          description:
            'False while the application is capturing, while a sub-window is busy,\nor while a modal dialog is waiting on a person. Other tools will block\nuntil this is true.',
        },
        triggered: { type: 'boolean', description: 'Whether the trigger has fired.' },
        progress_percent: {
          type: ['number', 'null'],
          format: 'double',
          description:
            'How far through the trigger phases, when the application says. Absent\nmeans it did not say, which is not the same as zero.',
        },
      },
      required: ['state', 'ready', 'triggered'],
    },
  },
  wait_for_capture: {
    description:
      'Block until the application goes idle, or until the timeout. Use this between stop_capture and reading or exporting a report: the analysis that follows a capture takes time, and a report read during it is incomplete. A wait that runs out is not an error -- check `settled` and `state`, then wait again if it is still working.',
    inputSchema: {
      $schema: draft,
      type: 'object',
      properties: {
        timeout_seconds: {
          type: 'integer',
          format: 'uint64',
          minimum: 0,
          description: 'How long to wait, in seconds. Capped by the server at 600.',
          default: 30,
        },
      },
      required: [],
    },
    outputSchema: {
      $schema: draft,
      type: 'object',
      properties: {
        settled: {
          type: 'boolean',
          description:
            'Whether the application went idle. False means the wait ran out, which\nis not a failure: read `state` to see what it is still doing.',
        },
        state: { type: 'string', description: "The application's name for the phase it is in." },
        triggered: { type: 'boolean', description: 'Whether the trigger has fired.' },
        progress_percent: {
          type: ['number', 'null'],
          format: 'double',
          description: 'How far through the trigger phases, when the application says.',
        },
        waited_seconds: { type: 'number', format: 'double', description: 'Seconds spent waiting.' },
        polls: {
          type: 'integer',
          format: 'uint32',
          minimum: 0,
          description: 'How many times the application was asked.',
        },
      },
      required: ['settled', 'state', 'triggered', 'waited_seconds', 'polls'],
    },
  },
  export_report: {
    description:
      "Write the whole open report to a file on the application's host, as CSV or text. Use this for a log someone keeps; use query_transactions to read rows back here. The whole report only: the application drops the end of a row range, so a partial export cannot be trusted. Returns once the command is accepted; the write may still be running, so call wait_for_capture if you need the file to exist before going on.",
    inputSchema: {
      $schema: draft,
      type: 'object',
      properties: {
        path: {
          type: 'string',
          description:
            "File to write, on the application's own filesystem. The extension\nchooses the format: `.csv` is CSV, anything else is text.",
        },
        source: sourceOrNull(
          'Which report to write. Omitted, the open page is detected, exactly as\n`query_transactions` does it.',
        ),
        include_timestamp: {
          type: 'boolean',
          description: 'Keep the timestamp column. Logic Analyzer report only.',
          default: true,
        },
        timestamp_in_seconds: {
          type: 'boolean',
          description:
            'Write timestamps in seconds rather than picoseconds. Logic Analyzer\nreport only, and only when the report shows time relative to the\ntrigger: one displaying absolute capture dates writes those regardless.',
          default: false,
        },
        include_header: {
          type: 'boolean',
          description: 'Keep the header row. Logic Analyzer report only.',
          default: true,
        },
        wait: {
          type: 'boolean',
          description:
            'Wait until the application has written the file and check that it holds\nevery row, as `query_transactions` waits for its own export: the call\nfails when the file stays short or never finishes. The path must then be\nabsolute and end in `.csv`; a file already there is removed first, so that\nit cannot pass for the new one.',
          default: false,
        },
      },
      required: ['path'],
      $defs: { ReportSourceParam: reportSource },
    },
    outputSchema: {
      $schema: draft,
      type: 'object',
      properties: {
        path: {
          type: 'string',
          description: "Where the file was written, on the application's host rather than this\nserver's.",
        },
        source: { type: 'string', description: 'Which report answered, which matters when it was detected.' },
        rows: { ...uint, description: 'Rows the report held when it was written.' },
      },
      required: ['path', 'source', 'rows'],
    },
  },
  query_transactions: {
    description:
      'A page of decoded transactions from the open capture, with column headers. Reads the Exerciser or Logic Analyzer report, detecting which page is open unless told. Filters are ANDed, one per column, each a case-insensitive substring, and are matched against the whole report rather than one page, so `offset` counts matches and `total_matched` says how many there are. Page size is capped by the server.',
    inputSchema: {
      $schema: draft,
      type: 'object',
      properties: {
        offset: { ...uint, description: 'First row to return, counting from zero.', default: 0 },
        limit: {
          ...uint,
          description: 'Rows to return. Capped server-side; omit or pass 0 for the maximum.',
          default: 0,
        },
        filters: {
          type: 'array',
          items: { $ref: '#/$defs/FilterParam' },
          description:
            'Conditions a row must meet, ALL of them. Use one entry per column:\na private write is [{column: Type, contains: Private}, {column: RW,\ncontains: Wr}], which no single substring can express because the two\nvalues live in different columns.',
        },
        transactions_only: {
          type: 'boolean',
          description:
            'Drop annotation rows such as `** Capture Stopped`, leaving only bus\nactivity. They are included by default and always counted.',
          default: false,
        },
        source: sourceOrNull('Which report to read. Omit to detect which page is open.'),
      },
      required: [],
      $defs: {
        FilterParam: filterParam,
        ReportSourceParam: reportSource,
      },
    },
    outputSchema: {
      $schema: draft,
      type: 'object',
      properties: {
        headers: {
          type: 'array',
          items: { type: 'string' },
          description: 'Column names, so the rows can be read without another call.',
        },
        rows: { type: 'array', items: { type: 'array', items: { type: 'string' } } },
        offset: uint,
        total_rows: { ...uint, description: 'Rows in the report before filtering; use it to page.' },
        unreadable_rows: {
          ...uint,
          description:
            'Lines of the export this server could not parse. Normally zero. A\nnon-zero count means the page is short for a reason that is not\nfiltering, so do not read it as "the report holds this few rows".',
        },
        total_matched: {
          ...uint,
          description:
            'Rows that passed the filters, across the whole report rather than this\npage. Equal to `total_rows` when nothing was filtered.\n\nWhen filtering, `offset` counts within these: page a filtered result by\nadvancing `offset` until it reaches `total_matched`.',
        },
        filtered: { type: 'boolean', description: 'True when a filter was applied, so a short page is not the end.' },
        marker_rows: {
          ...uint,
          description: 'Annotation rows in the fetched range, so `total_rows` is not read\nas a count of bus activity.',
        },
        source: { type: 'string', description: 'Which report answered: `exerciser` or `la`.' },
        max_rows_per_page: { ...uint, description: 'The cap the server applies to `limit`.' },
      },
      required: [
        'headers',
        'rows',
        'offset',
        'total_rows',
        'unreadable_rows',
        'total_matched',
        'filtered',
        'marker_rows',
        'source',
        'max_rows_per_page',
      ],
    },
  },
  summarize_transactions: {
    description:
      'Counts over every row of the open report that the filters keep, from one read of the whole report: how many matched, the first and last timestamp among them, and for each `group_by` column its most frequent values with their counts. Use it to see what a capture holds before paging through it with query_transactions; the same filters and source apply.',
    inputSchema: {
      $schema: draft,
      type: 'object',
      properties: {
        filters: {
          type: 'array',
          items: { $ref: '#/$defs/FilterParam' },
          description: 'Conditions a row must meet, ALL of them, exactly as for\n`query_transactions`.',
        },
        transactions_only: {
          type: 'boolean',
          description:
            'Leave annotation rows such as `** Capture Stopped` out of the counts.\nThey are always counted in `marker_rows`.',
          default: false,
        },
        source: sourceOrNull('Which report to read. Omit to detect which page is open.'),
        group_by: {
          type: 'array',
          items: { type: 'string' },
          description: 'Up to 4 header names whose most frequent values are counted, such\nas ["Addr", "Type"].',
        },
        top: {
          type: 'integer',
          format: 'uint64',
          minimum: 0,
          description: "How many of each column's most frequent values to name, 1 to 100;\nthe rest are counted together.",
          default: 10,
        },
      },
      required: [],
      $defs: {
        FilterParam: filterParam,
        ReportSourceParam: reportSource,
      },
    },
    outputSchema: {
      $schema: draft,
      type: 'object',
      properties: {
        headers: { type: 'array', items: { type: 'string' }, description: 'Column names of the report.' },
        total_rows: { ...uint, description: 'Rows in the report before filtering.' },
        unreadable_rows: {
          ...uint,
          description: 'Lines of the export this server could not parse, left out of every\ncount. Normally zero.',
        },
        total_matched: { ...uint, description: 'Rows that passed the filters: every count is over these.' },
        filtered: { type: 'boolean', description: 'True when a filter or `transactions_only` was applied.' },
        marker_rows: { ...uint, description: 'Annotation rows in the report, before filtering.' },
        first_timestamp: {
          type: ['string', 'null'],
          description:
            'The timestamp of the first matched row that has one; null when the\nreport has no timestamp column or no matched row has one.',
        },
        last_timestamp: { type: ['string', 'null'], description: 'The same for the last matched row.' },
        groups: {
          type: 'array',
          items: { $ref: '#/$defs/ColumnCountsResult' },
          description: 'One entry per `group_by` column, in its order.',
        },
        source: { type: 'string', description: 'Which report answered: `exerciser` or `la`.' },
      },
      required: ['headers', 'total_rows', 'unreadable_rows', 'total_matched', 'filtered', 'marker_rows', 'groups', 'source'],
      $defs: {
        ValueCountResult: {
          type: 'object',
          properties: { value: { type: 'string' }, count: { ...uint, description: 'Matched rows holding it.' } },
          required: ['value', 'count'],
        },
        ColumnCountsResult: {
          type: 'object',
          description: 'The values one `group_by` column holds across the matched rows.',
          properties: {
            column: { type: 'string', description: 'As `group_by` named it.' },
            top: {
              type: 'array',
              items: { $ref: '#/$defs/ValueCountResult' },
              description: 'The most frequent first; equal counts in byte order of the value.',
            },
            other_rows: { ...uint, description: 'Matched rows holding any value not in `top`.' },
            distinct_values: { ...uint, description: 'How many different values the column holds.' },
          },
          required: ['column', 'top', 'other_rows', 'distinct_values'],
        },
      },
    },
  },
  measure_intervals: {
    description: 'The lengths of time between rows of the open report, over the whole report in one read: from each row that `from` selects to the first row after it that `to` selects (request to response, start to stop), or without `to` from one `from` row to the next (frame to frame). Gives exact figures in integer picoseconds (min, max, mean, stddev, p50, p90, p99 and a histogram) and the two rows of the shortest and of the longest interval, with their offsets and timestamps, to page or screenshot there. Use it rather than working times out from pages of query_transactions; source and limits are as there.',
    inputSchema: {
      $schema: draft,
      type: 'object',
      properties: {
        from: {
          type: 'array',
          items: { $ref: '#/$defs/FilterParam' },
          description: 'Conditions a row must meet to start an interval, ALL of them, in the\nform of `filters` of `query_transactions`: [{column: R/W, contains:\nWrite}] for each write. [] selects every row.',
        },
        to: {
          type: ['array', 'null'],
          items: { $ref: '#/$defs/FilterParam' },
          description: 'Conditions a row must meet to end one. Each `from` row is paired with\nthe first `to` row after it that comes before the next `from` row;\nthose without one count in `unpaired`. A row that meets both ends\nthe open interval, then starts one. Omit it for the intervals between\nconsecutive `from` rows.',
        },
        transactions_only: {
          type: 'boolean',
          description: 'Leave annotation rows such as `** Capture Stopped` out. They have no\ntimestamp, so one that `from` or `to` selects is counted unreadable.',
          default: false,
        },
        source: sourceOrNull('Which report to read. Omit to detect which page is open.'),
        bins: {
          type: 'integer',
          format: 'uint64',
          minimum: 0,
          description: 'How many bins the histogram has, 1 to 200.',
          default: 20,
        },
      },
      required: ['from'],
      $defs: { FilterParam: filterParam, ReportSourceParam: reportSource },
    },
    outputSchema: {
      $schema: draft,
      type: 'object',
      properties: {
        headers: { type: 'array', items: { type: 'string' }, description: 'Column names of the report.' },
        total_rows: { ...uint, description: 'Rows in the report.' },
        unreadable_rows: { ...uint, description: 'Lines of the export this server could not parse, and rows that `from`\nor `to` selected whose timestamp did not read (annotation rows have\nnone: leave them out with `transactions_only`). An interval that\nsuch a row starts or ends is not measured. Normally zero.' },
        marker_rows: { ...uint, description: 'Annotation rows in the report.' },
        from_rows: { ...uint, description: 'Rows that `from` selected.' },
        to_rows: { ...uint, description: 'Rows that `to` selected; 0 without `to`.' },
        intervals: { ...uint, description: 'Intervals measured: every figure below is over these.' },
        unpaired: { ...uint, description: '`from` rows with no `to` row before the next `from` row or the end;\nnot measured. 0 without `to`.' },
        min: {
          type: ['integer', 'null'],
          format: 'int64',
          description: 'The shortest interval, in picoseconds; null without intervals.',
        },
        max: { type: ['integer', 'null'], format: 'int64', description: 'The longest.' },
        mean: {
          type: ['integer', 'null'],
          format: 'int64',
          description: 'The mean, rounded to the nearest picosecond (a half up).',
        },
        stddev: {
          type: ['integer', 'null'],
          format: 'int64',
          description: 'The standard deviation of the intervals as a population (divided by\ntheir number), rounded so.',
        },
        p50: {
          type: ['integer', 'null'],
          format: 'int64',
          description: 'The median by nearest rank: the shortest interval that at least half\nthe intervals are not longer than.',
        },
        p90: { type: ['integer', 'null'], format: 'int64', description: 'The same for 90%.' },
        p99: { type: ['integer', 'null'], format: 'int64', description: 'The same for 99%.' },
        histogram: {
          type: 'array',
          items: { $ref: '#/$defs/HistogramBinResult' },
          description: '`bins` bins of equal width (to within a picosecond) from `min` to `max`;\nfewer when the intervals span fewer picoseconds, one when all are equal,\nnone without intervals.',
        },
        shortest: {
          anyOf: [{ $ref: '#/$defs/IntervalRowsResult' }, { type: 'null' }],
          description: 'The first shortest interval in report order, with its rows.',
        },
        longest: {
          anyOf: [{ $ref: '#/$defs/IntervalRowsResult' }, { type: 'null' }],
          description: 'The first longest interval, with its rows.',
        },
        source: { type: 'string', description: 'Which report answered: `exerciser` or `la`.' },
      },
      required: [
        'headers',
        'total_rows',
        'unreadable_rows',
        'marker_rows',
        'from_rows',
        'to_rows',
        'intervals',
        'unpaired',
        'histogram',
        'source',
      ],
      $defs: {
        HistogramBinResult: {
          type: 'object',
          properties: {
            lower: { type: 'integer', format: 'int64' },
            upper: { type: 'integer', format: 'int64' },
            count: uint,
          },
          required: ['lower', 'upper', 'count'],
          description: 'The intervals from `lower` up to, not including, `upper`, in picoseconds;\nthe last bin holds those equal to its `upper` (the longest) too.',
        },
        IntervalEndResult: {
          type: 'object',
          properties: {
            offset: { ...uint, description: "The row's offset in the report, counting every row from 0: the\n`offset` of query_transactions without filters." },
            timestamp: { type: 'string', description: 'Its timestamp as the report writes it.' },
            time: {
              type: 'integer',
              format: 'int64',
              description: 'Its timestamp in picoseconds; as a `time` step of export_waveform_image\nwrite it with the unit, as `{"time": "88125000ps"}`.',
            },
          },
          required: ['offset', 'timestamp', 'time'],
          description: 'A row at one end of an interval.',
        },
        IntervalRowsResult: {
          type: 'object',
          properties: {
            length: { type: 'integer', format: 'int64', description: 'Picoseconds from `from` to `to`.' },
            from: { $ref: '#/$defs/IntervalEndResult', description: 'The row that started it.' },
            to: { $ref: '#/$defs/IntervalEndResult', description: 'The row that ended it.' },
          },
          required: ['length', 'from', 'to'],
          description: 'One interval and the two rows it runs between.',
        },
      },
    },
  },
  compare_with_baseline: {
    description: "The open report compared with a report exported earlier to a file on this server's host (by export_report, as CSV or text), both read whole in one pass: the rows and annotation rows of each, for each `group_by` column the values whose counts moved (the largest change first), the first row where the two differ with the timestamp column left out, and a `verdict`, `same` or `changed`, by `max_change_percent`. Use it to tell whether a capture still behaves as a known good one did; `filters` and `transactions_only` apply to both reports.",
    inputSchema: {
      $schema: draft,
      type: 'object',
      properties: {
        baseline: {
          type: 'string',
          description: "The report file to compare with, written earlier by `export_report`\non this server's host: CSV when its name ends in .csv, text otherwise.\nGive its full path; a relative one is taken from this server's working\nfolder.",
        },
        filters: {
          type: 'array',
          items: { $ref: '#/$defs/FilterParam' },
          description: 'Conditions a row must meet to be compared and counted, ALL of them,\nas for `query_transactions`; applied to both reports.',
        },
        transactions_only: {
          type: 'boolean',
          description: 'Leave annotation rows such as `** Capture Stopped` out of both reports.',
          default: false,
        },
        source: sourceOrNull('Which report to read. Omit to detect which page is open.'),
        group_by: {
          type: 'array',
          items: { type: 'string' },
          description: 'Up to 4 header names whose values\' counts are compared, such as\n["ACK", "Address"].',
        },
        top: {
          type: 'integer',
          format: 'uint64',
          minimum: 0,
          description: "How many of each column's changed values to name, 1 to 100; the rest\nare counted in `other_changes`.",
          default: 10,
        },
        ignore: {
          type: ['array', 'null'],
          items: { type: 'string' },
          description: 'Columns left out when rows are compared. Omitted, the timestamp\ncolumn, whose times differ between any two captures; [] compares\nevery column.',
        },
        max_change_percent: {
          type: 'number',
          format: 'double',
          description: "The most a count may move, in percent of the baseline's, with the\nverdict still `same`. 0: any difference in counts or rows is a change.",
          default: 0.0,
        },
      },
      required: ['baseline'],
      $defs: { FilterParam: filterParam, ReportSourceParam: reportSource },
    },
    outputSchema: {
      $schema: draft,
      type: 'object',
      properties: {
        verdict: {
          type: 'string',
          description: "`changed` when a count (the matched rows, or a value's in `groups`)\nmoved by more than `max_change_percent`, or, at a `max_change_percent`\nof 0, when any row differs; else `same`.",
        },
        baseline: { type: 'string', description: 'The baseline file, as named.' },
        headers: {
          type: 'array',
          items: { type: 'string' },
          description: 'Column names, the same in both reports.',
        },
        ignored_columns: {
          type: 'array',
          items: { type: 'string' },
          description: 'The columns rows were compared without.',
        },
        baseline_report: { $ref: '#/$defs/ComparedRowsResult', description: "The baseline's rows." },
        current_report: { $ref: '#/$defs/ComparedRowsResult', description: "The open report's rows." },
        matched_change_percent: {
          type: ['number', 'null'],
          format: 'double',
          description: 'How far the matched rows moved, as `change_percent` of a value.',
        },
        groups: {
          type: 'array',
          items: { $ref: '#/$defs/GroupChangesResult' },
          description: 'One entry per `group_by` column, in its order.',
        },
        first_difference: {
          anyOf: [{ $ref: '#/$defs/FirstDifferenceResult' }, { type: 'null' }],
          description: 'Null when the matched rows are the same.',
        },
        filtered: { type: 'boolean', description: 'True when a filter or `transactions_only` was applied.' },
        source: { type: 'string', description: 'Which report answered: `exerciser` or `la`.' },
      },
      required: [
        'verdict',
        'baseline',
        'headers',
        'ignored_columns',
        'baseline_report',
        'current_report',
        'groups',
        'filtered',
        'source',
      ],
      $defs: {
        ComparedRowsResult: {
          type: 'object',
          properties: {
            rows: { ...uint, description: 'Data rows.' },
            marker_rows: { ...uint, description: 'Annotation rows among them.' },
            matched_rows: { ...uint, description: 'Rows that `filters` and `transactions_only` kept: those compared and\ncounted.' },
            unreadable_rows: { ...uint, description: 'Lines that could not be parsed, left out. Normally zero.' },
          },
          required: ['rows', 'marker_rows', 'matched_rows', 'unreadable_rows'],
          description: 'The rows of one of the two reports.',
        },
        CountChangeResult: {
          type: 'object',
          properties: {
            value: { type: 'string' },
            baseline: { ...uint, description: 'Matched rows of the baseline holding it.' },
            current: { ...uint, description: 'Matched rows of the open report holding it.' },
            change_percent: {
              type: ['number', 'null'],
              format: 'double',
              description: '(current - baseline) x 100 / baseline; null for a value the baseline\ndoes not hold.',
            },
          },
          required: ['value', 'baseline', 'current'],
        },
        GroupChangesResult: {
          type: 'object',
          properties: {
            column: { type: 'string', description: 'As `group_by` named it.' },
            changes: {
              type: 'array',
              items: { $ref: '#/$defs/CountChangeResult' },
              description: 'At most `top`, the largest first: new values, then by the size of the\nchange in percent, then by the rows it moved.',
            },
            other_changes: { ...uint, description: 'Values whose counts differ beyond `top`.' },
          },
          required: ['column', 'changes', 'other_changes'],
          description: 'The values of one `group_by` column whose counts differ.',
        },
        DifferingRowResult: {
          type: 'object',
          properties: {
            offset: { ...uint, description: "The row's offset in its report, counting every row from 0." },
            cells: { type: 'array', items: { type: 'string' } },
          },
          required: ['offset', 'cells'],
        },
        FirstDifferenceResult: {
          type: 'object',
          properties: {
            baseline: { anyOf: [{ $ref: '#/$defs/DifferingRowResult' }, { type: 'null' }] },
            current: { anyOf: [{ $ref: '#/$defs/DifferingRowResult' }, { type: 'null' }] },
          },
          required: [],
          description: 'The first place where the matched rows differ, `ignored_columns` left\nout: the row of each report, null for the one that has no more rows.',
        },
      },
    },
  },
  export_waveform_image: {
    description:
      "Screenshot the waveform area to an image file on the application's host. Give a file path whose extension chooses the format, such as .png, not a directory. To shoot a particular frame in one call, pass `find` -- steps walked from the start of the capture, each a time, an edge, a value change or a pulse width -- and optionally `time_per_div`; the view is centred on where the walk ends and put back afterwards unless `restore_view` is false. Errors with `view_restored: true` left the view as it was.",
    inputSchema: {
      $schema: draft,
      type: 'object',
      properties: {
        path: {
          type: 'string',
          description:
            "File to write, on the application's own filesystem. The extension\nchooses the format, so name one: `D:/shots/run1.png`.",
        },
        find: {
          type: 'array',
          items: { $ref: '#/$defs/FindStep' },
          description:
            'Where to centre the shot, walked from the start of the capture one\nstep at a time. Empty shoots the view as it is. At most 8 steps, and\nthe first cannot go `before`.',
        },
        time_per_div: {
          type: ['string', 'null'],
          description:
            'Horizontal scale, such as `1us`. Rounded up to the next 1-2-5 step,\nwhich is what the result reports. Omit to keep the current scale.',
          default: null,
        },
        restore_view: {
          type: 'boolean',
          description: 'Put the view back as it was after the shot. False leaves it on the\nframe that was shot.',
          default: true,
        },
        include_image: {
          type: 'boolean',
          description:
            'Also return the picture itself, when this server can read the file\n(a PNG or JPEG of at most 2 MiB on its own host). False returns the\npath only.',
          default: true,
        },
      },
      required: ['path'],
      $defs: {
        FindStep: {
          oneOf: [
            oneProperty('time', { type: 'string' }, 'Move by a time, such as `1.2ms`; a leading `-` moves back.'),
            oneProperty('edge', { $ref: '#/$defs/EdgeStep' }),
            oneProperty('value', { $ref: '#/$defs/ValueStep' }),
            oneProperty('pulse', { $ref: '#/$defs/PulseStep' }),
          ],
          description: 'One leg of the walk.',
        },
        EdgeStep: {
          type: 'object',
          description: "The nth edge on one entry of the application's channel list.",
          properties: {
            label: {
              type: 'string',
              description:
                'The label, exactly as the application shows it, case included. Leave\n`channel` out to give the full channel-list name here instead: a bus\nmember is `<bus label>(<physical channel>)`, such as `BUS_QSPI(0)`.',
            },
            channel: {
              type: ['string', 'null'],
              description: 'The channel within the label: `label: "CLK", channel: "0"` is\n`CLK(0)`.',
              default: null,
            },
            slope: { $ref: '#/$defs/SlopeParam' },
            nth,
            direction: { $ref: '#/$defs/DirectionParam' },
          },
          required: ['label', 'slope'],
          additionalProperties: false,
        },
        ValueStep: {
          type: 'object',
          description: 'The nth place where a label changes to a value.',
          properties: {
            label: { type: 'string' },
            equals: {
              $ref: '#/$defs/ValueParam',
              description:
                'A number is sent as hex (`80` becomes `50h`); a string is sent as\nwritten, for any notation the application accepts.',
            },
            nth,
            direction: { $ref: '#/$defs/DirectionParam' },
          },
          required: ['label', 'equals'],
          additionalProperties: false,
        },
        PulseStep: {
          type: 'object',
          description: 'The nth pulse on a label whose width meets a condition.',
          properties: {
            label: { type: 'string' },
            level: { $ref: '#/$defs/LevelParam' },
            width: { $ref: '#/$defs/WidthParam' },
            nth,
            direction: { $ref: '#/$defs/DirectionParam' },
          },
          required: ['label', 'level', 'width'],
          additionalProperties: false,
        },
        SlopeParam: { type: 'string', enum: ['rising', 'falling', 'either'] },
        LevelParam: { type: 'string', enum: ['high', 'low', 'either'] },
        DirectionParam: { type: 'string', enum: ['after', 'before'] },
        ValueParam: { anyOf: [{ type: 'integer', format: 'uint64', minimum: 0 }, { type: 'string' }] },
        WidthParam: {
          oneOf: ['longer_than', 'shorter_than', 'at_least', 'at_most', 'exactly'].map((name) =>
            oneProperty(name, { type: 'string' }),
          ),
          description: 'How the pulse width compares, with a time such as `2us`.',
        },
      },
    },
    outputSchema: {
      $schema: draft,
      type: 'object',
      properties: {
        ok: { type: 'boolean' },
        detail: { type: 'string', description: 'One sentence saying what was shot and where the view was left.' },
        path: { type: 'string', description: "Where the image was written, on the application's host." },
        time_per_div: {
          type: ['string', 'null'],
          description: 'The scale actually applied, after rounding to 1-2-5.',
        },
        view: {
          type: 'string',
          description: '`untouched`, `restored`, or `moved` when the view was left on the shot.',
        },
      },
      required: ['ok', 'detail', 'path', 'view'],
    },
  },
};

const hints = (readOnlyHint, destructiveHint, idempotentHint) => ({
  readOnlyHint,
  destructiveHint,
  idempotentHint,
  openWorldHint: false,
});
const readOnly = hints(true, false, true);

// Each tool's title and annotations: only close_capture throws anything away.
const labels = {
  list_devices: ['List devices', readOnly],
  open_capture: ['Open a capture file', hints(false, false, false)],
  close_capture: ['Close capture pages', hints(false, true, true)],
  start_capture: ['Start a capture', hints(false, false, false)],
  stop_capture: ['Stop the capture', hints(false, false, false)],
  capture_status: ['Capture status', readOnly],
  wait_for_capture: ['Wait for the capture', readOnly],
  export_report: ['Export the report', hints(false, false, true)],
  query_transactions: ['Query transactions', readOnly],
  summarize_transactions: ['Summarize transactions', readOnly],
  measure_intervals: ['Measure intervals', readOnly],
  compare_with_baseline: ['Compare with a baseline', hints(true, false, false)],
  export_waveform_image: ['Export a waveform image', hints(false, false, true)],
};
for (const [name, [title, annotations]] of Object.entries(labels)) {
  Object.assign(expectedTools[name], { title, annotations });
}
