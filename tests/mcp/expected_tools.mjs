// The tool catalogue as a client must see it: names, descriptions and schemas.
const draft = 'https://json-schema.org/draft/2020-12/schema';
const noParams = { type: 'object', properties: {} };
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
};
