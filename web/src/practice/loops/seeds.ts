// The built-in questions of each kind of round: what a real interviewer of that round tends to
// ask. A round draws from these first and then from the hosted question bank.

export const RECRUITER_SEEDS_ENG: readonly string[] = [
  'Walk me through your background and what you are working on right now.',
  'What are you looking for in your next role, and why are you looking now?',
  'What drew you to this role and to our company in particular?',
  'Tell me about a recent project you are proud of and what your part in it was.',
  'What kind of team and working style do you do your best work in?',
  'What is your timeline, and are you in process with other companies?',
  'What compensation range are you targeting for this move?',
];

export const RECRUITER_SEEDS_DATA: readonly string[] = [
  'Walk me through your background and the kind of data work you do day to day.',
  'Which tools do you reach for most: SQL, Python, a BI tool? Give me an example of each in your recent work.',
  'Tell me about an analysis of yours that changed a decision. Who used it and what happened?',
  'Why are you interested in this data role, and why now?',
  'How do you usually work with product managers and engineers on a question?',
  'What is your timeline, and what compensation range are you targeting?',
];

export const TECH_SCREEN_SEEDS_SWE: readonly string[] = [
  'Explain what happens, step by step, from typing a URL in the browser to the page being drawn.',
  'What is the difference between a process and a thread, and when would you choose one over the other?',
  'How does a hash map work internally, and what happens when two keys collide?',
  'Explain the difference between SQL and NoSQL databases, with an example of when you would pick each.',
  'What is an index in a database, and what does it cost you?',
  'How would you find the cause of a memory leak in a long-running service?',
  'Explain REST versus gRPC, and the trade-offs between them for internal services.',
];

export const CODING_SEEDS_JUNIOR: readonly string[] = [
  'Given an array of integers and a target, return the indices of the two numbers that add up to the target.',
  'Write a function that checks whether a string of brackets ()[]{} is balanced.',
  'Given a string, return the length of the longest substring without repeating characters.',
  'Merge two sorted arrays into one sorted array without using a built-in sort.',
  'Write a function that returns the first non-repeating character of a string, or null when there is none.',
  'Given a list of intervals, merge all the overlapping ones and return the result sorted by start.',
];

export const CODING_SEEDS_SENIOR: readonly string[] = [
  'Implement an LRU cache with get and put in O(1) time, with a fixed capacity.',
  'Given a list of tasks with dependencies, return an order in which they can run, or report a cycle.',
  'Design and implement a rate limiter that allows N requests per rolling window per user.',
  'Find the k most frequent words in a large list of words, ordered by frequency and then alphabetically.',
  'Given a grid of 0s and 1s, count the islands of connected 1s (up, down, left, right).',
  'Implement a function that serialises a binary tree to a string and deserialises it back.',
  'Given meeting time intervals, return the minimum number of rooms needed to hold them all.',
];

export const SYSTEM_DESIGN_SEEDS_MID: readonly string[] = [
  'Design a URL shortener like bit.ly that handles 100 million new links a month.',
  'Design a notification service that sends e-mail, SMS and push messages for other teams.',
  'Design the backend of a photo-sharing app where users follow each other and see a feed.',
  'Design a rate limiter that protects a public API used by thousands of customers.',
  'Design a key-value cache shared by many services, with eviction and expiry.',
];

export const SYSTEM_DESIGN_SEEDS_SENIOR: readonly string[] = [
  'Design a global chat service like WhatsApp with delivery receipts and offline delivery.',
  'Design a ride-hailing dispatch system that matches riders to nearby drivers in real time.',
  'Design a distributed job scheduler that runs millions of cron-style jobs reliably.',
  'Design a video streaming platform like YouTube, from upload through transcoding to playback.',
  'Design a collaborative document editor like Google Docs with real-time editing.',
  'Design a payment system that charges cards exactly once and reconciles with the bank daily.',
];

export const BEHAVIORAL_SEEDS_IC: readonly string[] = [
  'Tell me about a time you disagreed with a teammate on a technical decision. How did it end?',
  'Describe a project that failed or slipped badly. What was your part, and what did you change afterwards?',
  'Tell me about a time you had to learn something new quickly to deliver.',
  'Give me an example of a time you took ownership of something outside your job description.',
  'Tell me about the hardest bug you have fixed. How did you find it?',
  'Describe a time you received critical feedback. What did you do with it?',
];

export const VALUES_GROWTH_SEEDS: readonly string[] = [
  'What does a great team culture look like to you, and how have you helped build one?',
  'Tell me about a time you made a mistake that affected others. How did you handle it?',
  'What is something you have deliberately got better at in the last year, and how?',
  'Tell me about a time you pushed back on something you thought was wrong.',
  'How do you make sure people who think differently from you are heard?',
  'Where do you want to be in two to three years, and how does this role get you there?',
];

export const HIRING_MANAGER_SEEDS_ENG: readonly string[] = [
  'What kind of problems do you want to be working on here, and why those?',
  'Tell me about the most impactful thing you shipped in your current role, and how you measured it.',
  'How do you decide what to work on when everything is urgent?',
  'Describe how you work with product and design when requirements are unclear.',
  'What would your current manager say is your biggest strength and your biggest growth area?',
  'What would you want to have achieved in your first 90 days on this team?',
];

export const PEOPLE_MANAGEMENT_SEEDS: readonly string[] = [
  'Tell me about an underperformer you managed. What did you do, and how did it end?',
  'How do you grow a strong engineer into a senior or staff engineer? Give me a real example.',
  'Describe a conflict between two people on your team and how you resolved it.',
  'Tell me about a hire you made that did not work out. What did you learn?',
  'How do you run one-on-ones, and what have you changed about them over time?',
  'Tell me about a time you had to deliver an unpopular decision to your team.',
];

export const PROJECT_DEEP_DIVE_SEEDS: readonly string[] = [
  'Pick the most complex project you have led and walk me through its architecture and your decisions.',
  'In that project, what was the hardest trade-off you made, and what would you decide differently today?',
  'How did you know the project was a success? What did you measure?',
  'What went wrong during the project, and how did you recover?',
  'Who did you have to convince along the way, and how did you do it?',
];

export const EM_TECHNICAL_SEEDS: readonly string[] = [
  'Your team wants to rewrite a legacy service from scratch. How do you decide whether to let them?',
  'Walk me through a technical design review you ran where you changed the outcome.',
  'How do you balance feature work against technical debt and reliability on your team?',
  'An incident took production down for two hours. Walk me through what you do in the following week.',
  'How do you keep your technical judgement sharp as a manager who no longer codes every day?',
  'How would you decide between building an internal platform and adopting a vendor product?',
];

export const PRODUCT_SENSE_SEEDS: readonly string[] = [
  'Design a product to help people find a flatmate in a new city.',
  'How would you improve Spotify for people who listen to podcasts?',
  'Pick a product you use every day. What would you change about it, and why?',
  'Design an alarm clock for people who are deaf or hard of hearing.',
  'We want to help small businesses get paid faster. What would you build first?',
];

export const ANALYTICAL_SEEDS: readonly string[] = [
  'Daily active users dropped 10% week over week. How do you find out why?',
  'What metrics would you use to measure the success of a new search feature?',
  'We want to launch a referral programme. How would you decide whether it worked?',
  'Instagram Stories usage is up but feed posts are down. Is that good or bad?',
  'How would you estimate the number of food delivery orders in London on a Friday night?',
  'Checkout conversion rose 3% after a redesign but revenue per user fell. What is going on?',
];

export const PM_STRATEGY_SEEDS: readonly string[] = [
  'Should our company enter the market for small-business payroll? How would you decide?',
  'A larger competitor just copied our core feature for free. What do you do?',
  'How would you set a three-year product strategy for a mature product whose growth is flattening?',
  'Which adjacent market should a ride-hailing company enter next, and why?',
  'How would you decide whether to build a platform for third-party developers?',
];

export const PM_BEHAVIORAL_SEEDS: readonly string[] = [
  'Tell me about a product decision you made with incomplete data. How did it turn out?',
  'Describe a time engineering and design disagreed and you had to break the tie.',
  'Tell me about a feature you killed. How did you make and communicate the call?',
  'Give me an example of influencing a senior stakeholder who did not report to you.',
  'Tell me about a launch that went badly. What did you do in the first 48 hours?',
];

export const PM_TECHNICAL_SEEDS: readonly string[] = [
  'Explain how an API works to a new designer on your team, then tell me how you would decide what goes into a public API.',
  'Engineering says a feature will take three months. How do you work out whether that is right and what could be cut?',
  'Walk me through what happens when a user uploads a photo in a mobile app, from the client to storage.',
  'How would you decide whether a feature should be built on the client, on the server, or both?',
  'Your team is choosing between a relational database and a document store for a new product. What questions do you ask?',
  'What is technical debt, and when would you, as the PM, push for paying it down?',
];

export const FINANCE_TECHNICAL_SEEDS: readonly string[] = [
  'Walk me through the three financial statements and how they link together.',
  'Depreciation goes up by 10. Walk me through the effect on all three statements.',
  'What is the difference between EBITDA, operating income and free cash flow?',
  'How would you explain a 15% unfavourable variance in marketing spend to the CFO?',
  'What is working capital, and why can a profitable company run out of cash?',
  'How do you recognise revenue on a three-year prepaid software contract?',
];

export const FINANCE_MODELING_SEEDS: readonly string[] = [
  'Build a simple revenue forecast for a subscription business from new customers, churn and price. Talk me through the drivers.',
  'Walk me through how you would build a three-statement model for a company with no history.',
  'How would you model the payback period of a sales team expansion of ten new reps?',
  'A business unit is asking for budget to open a new office. How would you build the case?',
  'Walk me through a discounted cash flow valuation and the assumptions that move it most.',
];

export const FINANCE_BUSINESS_PARTNER_SEEDS: readonly string[] = [
  'Tell me about a time you changed a business leader’s decision with your analysis.',
  'A department head keeps overspending their budget. How do you handle it?',
  'Describe a time you had to push back on a forecast that sales leadership wanted to present.',
  'How do you explain a complex financial result to someone with no finance background?',
  'Tell me about a process you automated or simplified in the close or planning cycle.',
];

export const PLANNING_PROCESS_SEEDS: readonly string[] = [
  'Walk me through how you would run the annual budgeting process for a 500-person company.',
  'How do you design a rolling forecast, and how does it differ from the annual budget?',
  'The month-end close takes twelve days. How would you bring it down to five?',
  'How do you decide which KPIs go into the monthly business review, and who owns each one?',
  'Two departments need the same limited headcount budget. How do you run the trade-off?',
];

export const EXEC_PANEL_SEEDS_FINANCE: readonly string[] = [
  'The board asks whether we can reach profitability without raising again. How do you answer?',
  'Walk the audit committee through how you would handle a material weakness found in our controls.',
  'How would you prepare the company for an IPO in two years from a finance point of view?',
  'An investor challenges our revenue recognition policy. How do you respond?',
  'What would you tell the board about our cash runway in a downturn scenario, and what levers do we have?',
];

export const FINANCE_STRATEGY_SEEDS: readonly string[] = [
  'Should we raise debt or equity to fund the next stage of growth? Talk me through how you decide.',
  'How would you evaluate a proposed acquisition of a competitor at five times revenue?',
  'How should the company allocate capital between growth investment, a buyback and paying down debt?',
  'We are entering a new country. What financial structure and risks do you look at?',
  'How do you build and defend a long-range plan the board can hold the company to?',
];

export const EXEC_PANEL_SEEDS_ENG: readonly string[] = [
  'How would you set the technical direction for an organisation of 200 engineers in your first year?',
  'Tell us about a time you changed the strategy of an organisation. What resisted, and how did you handle it?',
  'How do you report engineering effectiveness to a board that is not technical?',
  'What would you do if two of your directors disagreed on a company-level architecture decision?',
  'How do you decide how much of engineering capacity goes to platform, product and reliability?',
];

export const ENG_STRATEGY_SEEDS: readonly string[] = [
  'What would your two-year technology strategy for this company look like, and how would you build it?',
  'How do you decide when to break a monolith into services, and when not to?',
  'How would you evaluate build versus buy for a core part of our platform?',
  'How do you plan for ten times our current traffic without over-investing today?',
  'What is your approach to security and compliance as the company moves into enterprise customers?',
  'How do you measure whether the engineering organisation is getting faster or slower?',
];

export const CEO_CONVERSATION_SEEDS_CTO: readonly string[] = [
  'Why this company, and why do you want to be our CTO rather than a VP somewhere larger?',
  'How would you and I split decisions about the product and the technology?',
  'What would you do in your first 90 days, and what would you deliberately not touch?',
  'Tell me about a time you told a CEO or founder something they did not want to hear.',
  'How would you help us hire and keep the engineering leaders we need over the next two years?',
];

export const CEO_CONVERSATION_SEEDS_CFO: readonly string[] = [
  'Why this company, and what do you see in our numbers that worries you?',
  'How would you and I work together on fundraising and investor relations?',
  'Tell me about a time you challenged a CEO on a spending decision. How did it go?',
  'What would you do in your first 90 days as our CFO?',
  'How do you balance being a strategic partner to me with being the person who says no?',
];

export const SQL_SEEDS: readonly string[] = [
  'Using the orders table, write a query that returns total paid revenue per day for the last 30 days, including days with no orders as 0.',
  'Write a query over users and orders that finds each user’s first paid order date and the number of days between signup and that first order.',
  'Write a query that returns the top 3 users by total paid amount in each country, handling ties sensibly.',
  'Using the events table, count distinct users who triggered each event_name in the last 7 days, counting redelivered events only once.',
  'Write a query over the subscriptions and plans tables that computes the current monthly recurring revenue per plan.',
  'Write a query that returns the share of users in each segment who have at least one paid order.',
];

export const SQL_SEEDS_SENIOR: readonly string[] = [
  'Write a query on the events table for the 7-day activation rate per weekly signup cohort: users whose activated event came within 7 days of signup.',
  'From the orders table, write a query that returns each user’s running total of paid amount ordered by created_at, with a window function.',
  'Write a query on the subscriptions table that finds users who churned and later came back on a different plan, with the old and new plan names.',
  'Write a query on the sessions table for the average session length per user in the last 30 days, treating sessions that are still open sensibly.',
  'Write a query that returns month-over-month growth in paid revenue from orders, as a percentage rounded to one decimal.',
  'Write a SQL query over users and orders that returns, for each segment, the median amount of paid orders.',
];

export const STATISTICS_SEEDS: readonly string[] = [
  'Explain a p-value to a product manager, and what it does not tell you.',
  'What is the difference between Type I and Type II errors, and how do you trade them off?',
  'You flip a coin 10 times and get 8 heads. Is the coin biased? Walk me through how you would decide.',
  'Explain the central limit theorem and why it matters for the analyses you run.',
  'When would you use a median instead of a mean, and how would you put a confidence interval on it?',
  'Two features are strongly correlated in your data. What does that tell you, and what does it not?',
];

export const EXPERIMENTATION_SEEDS: readonly string[] = [
  'Design an A/B test for a new checkout flow. What is your metric, sample size and run time?',
  'Your A/B test shows a significant lift on day 2 and none by day 14. What is going on?',
  'How do you test a change on a two-sided marketplace where treatment users affect control users?',
  'The test result is positive on the primary metric but negative on a guardrail. What do you recommend?',
  'How would you measure the effect of a feature you cannot randomise, like a price change in one country?',
];

export const ML_FUNDAMENTALS_SEEDS: readonly string[] = [
  'Explain the bias-variance trade-off and how you would diagnose which one your model suffers from.',
  'How do you handle a classification problem where only 1% of examples are positive?',
  'Explain how gradient-boosted trees work and when you would prefer them over a neural network.',
  'What is data leakage? Give an example you have seen or could easily imagine.',
  'How would you choose between precision, recall and AUC as the metric for a fraud model?',
  'Explain regularisation, and the difference between L1 and L2 in practice.',
];

export const ML_DESIGN_SEEDS: readonly string[] = [
  'Design a recommendation system for the home feed of a video app.',
  'Design a fraud detection system for card payments that decides in under 100 ms.',
  'Design a search ranking system for an e-commerce site with millions of products.',
  'Design a system that predicts delivery times for a food delivery app.',
  'Design the training and serving pipeline for a spam classifier that retrains daily.',
];

export const DS_PRODUCT_CASE_SEEDS: readonly string[] = [
  'We are thinking of adding a free tier to our paid product. How would you use data to decide?',
  'Weekly retention for new users dropped after a redesign. How do you investigate?',
  'How would you define and measure "engagement" for a language-learning app?',
  'Marketing wants to know which channel drives the most valuable users. How would you answer?',
  'Our notification volume doubled and unsubscribe rate rose. What analysis would you run?',
];

export const DS_BEHAVIORAL_SEEDS: readonly string[] = [
  'Tell me about an analysis where the data told a story your stakeholders did not want to hear.',
  'Describe a time your model or analysis was wrong in production. How did you find out, and what did you do?',
  'Tell me about a time you had to choose between a quick answer and a rigorous one.',
  'Give me an example of explaining a complex statistical result to a non-technical audience.',
  'Tell me about a project where the data was messy or missing. How did you handle it?',
];

export const DATA_MODELING_SEEDS: readonly string[] = [
  'Design the data warehouse model for an e-commerce company: the fact and dimension tables for orders and customers.',
  'Design a data model for a subscription business that answers MRR, churn and upgrade questions.',
  'How would you model slowly changing customer attributes such as address and plan in a warehouse?',
  'Design the event schema and the tables built from it for product analytics of a mobile app.',
  'Design the data model for a marketplace with buyers, sellers, listings and transactions.',
];

export const PIPELINE_DESIGN_SEEDS: readonly string[] = [
  'Design a pipeline that ingests clickstream events at 50,000 per second and makes them queryable within minutes.',
  'Design a daily batch pipeline from a production database to the warehouse that handles late and changed rows.',
  'Design a data platform that lets analysts self-serve while keeping data quality high.',
  'Design a system that de-duplicates events delivered at least once from many producers.',
  'Design the backfill strategy for a pipeline whose logic changed after two years of data.',
];

export const DS_MANAGER_SEEDS: readonly string[] = [
  'How do you decide which requests your data team says no to?',
  'Tell me about a time you grew an analyst into a senior data scientist.',
  'How do you structure a data team: embedded in product teams, central, or a hybrid?',
  'Describe a time your team’s analysis was challenged by an executive. How did you handle it?',
  'How do you measure the impact of a data science team?',
];

export const DS_STRATEGY_SEEDS: readonly string[] = [
  'What would your first-year data strategy be for a company that has dashboards but no data science?',
  'How do you decide where machine learning is worth investing in versus simple heuristics?',
  'How would you get executives to trust and use a single source of truth for metrics?',
  'What would you need to put in place before the company can run 100 experiments a quarter?',
  'How do you balance building data infrastructure against answering the business’s questions today?',
];

export const TAKE_HOME_SEEDS_SWE: readonly string[] = [
  'Build a small in-memory task tracker with add, complete and list-by-status operations, and show it working with a few examples.',
  'Write a function that parses a CSV text of transactions and returns the total per category, handling quoted fields.',
  'Implement a tiny event emitter with on, off and emit, and demonstrate it with a test scenario.',
  'Build a paginator that takes a list and page size and returns pages with next and previous information.',
  'Implement a debounce function and show with timings that it only calls through once per burst.',
];

export const TAKE_HOME_SEEDS_DATA: readonly string[] = [
  'Using SQL on the orders and users tables, analyse which customer segment drives revenue growth over the last three months and write up your finding.',
  'Write the SQL for the activation funnel from signup to checkout on the events table and find the biggest drop-off.',
  'Using SQL on the subscriptions and plans tables, analyse churn by plan and propose one retention experiment.',
  'Using SQL on the sessions and orders tables, find whether longer sessions lead to more purchases, and say how confident you are.',
];

export const TAKE_HOME_SEEDS_PM: readonly string[] = [
  'Write a one-page product brief for a feature that helps new users reach their first success in our product.',
  'Write a prioritised roadmap for the next two quarters of a team-collaboration app, with the reasoning for the order.',
  'Write up how you would measure and improve onboarding for a B2B analytics product.',
  'Write a launch plan for a pricing change that moves the free tier’s limits.',
];

export const PRESENTATION_SEEDS: readonly string[] = [
  'Present a project you led: the problem, what you did, the result and what you learned. Then take questions.',
  'Present your strategy for the first year in this role as if to the leadership team.',
  'Walk us through an analysis or design you are proud of as if we were the stakeholders deciding on it.',
  'Present a difficult decision you made, the options you weighed and why you chose the one you did.',
];

export const CODE_REVIEW_SEEDS: readonly string[] = [
  'Here is a function meant to return the average of a list of numbers: function avg(a) { let s = 0; for (let i = 0; i <= a.length; i++) s += a[i]; return s / a.length; } Find the bugs and fix them.',
  'A function should remove duplicates from an array while keeping the first occurrence, but it uses nested loops and splice inside the loop. Rewrite it correctly and efficiently.',
  'This function should check whether a string is a palindrome ignoring case and punctuation, but it fails on "A man, a plan, a canal: Panama". Write a correct version.',
  'A retry helper retries a failing call forever with no delay. Rewrite it with a maximum number of attempts and exponential backoff.',
  'A binary search returns wrong results for arrays of even length and loops forever on some inputs. Write a correct binary search and explain the bug.',
];

export const PAIR_PROGRAMMING_SEEDS: readonly string[] = [
  'Let’s build a word-frequency counter together: given a text, return the 10 most common words ignoring case and punctuation.',
  'Let’s implement a shopping cart with add, remove, a quantity limit and a total with discount codes.',
  'Let’s write a function that flattens a nested object into dot-separated keys, then extend it for arrays.',
  'Let’s build a simple in-memory key-value store with get, set, delete and transactions that can roll back.',
];

export const TEAM_MATCHING_SEEDS: readonly string[] = [
  'What kind of work energises you most, and what drains you?',
  'What are you hoping to learn on your next team?',
  'How do you like to receive feedback and be managed?',
  'What questions do you have about how this team works day to day?',
  'Tell me about the best team you have been on. What made it work?',
];

export const LEADERSHIP_BEHAVIORAL_SEEDS: readonly string[] = [
  'Tell me about a time you led a change across several teams that did not report to you.',
  'Describe a time you had to align leaders with competing goals on one plan.',
  'Tell me about the hardest people decision you have made as a leader.',
  'Give me an example of a time you changed your mind after hearing from your team.',
  'Tell me about a time you had to rebuild trust with a peer organisation.',
  'Describe how you built a leadership team from scratch or turned one around.',
];
