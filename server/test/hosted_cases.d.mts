// Types of hosted_cases.mjs for the web interface's tests, which run the same table over the fake.
export interface HostedCase {
  name: string;
  steps: unknown[];
}

export interface HostedRequest {
  method: string;
  path: string;
  headers: Record<string, string>;
  body?: string;
}

export interface HostedStandIn {
  key: string;
  send(request: HostedRequest): Promise<{ status: number; body: unknown }>;
  code(email: string): Promise<string>;
  supportToken(email: string): Promise<string>;
  expireTokens(email: string): Promise<unknown>;
}

export const HOSTED_CASES: HostedCase[];
export function runHostedCase(hostedCase: HostedCase, standIn: HostedStandIn): Promise<void>;
